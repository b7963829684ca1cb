#pragma once

namespace keyer {

// Counts n down to zero, one step at a time. Every step carries a fixed amount of work that the
// compiler cannot remove, so the time of a count is proportional to n. n <= 0 does nothing.
void countDown(int n);

// Waits one keying unit: `unitCount` passes (none when it is 0 or less), each counting down the
// inner loop count read anew from `innerLoopCount()` at the start of the pass. The reader is a
// template argument, not a std::function, so that a cheap read stays a plain load between the
// passes.
template <class InnerLoopCount> void waitUnit(int unitCount, InnerLoopCount&& innerLoopCount) {
    for (int pass = 0; pass < unitCount; ++pass)
        countDown(innerLoopCount());
}

} // namespace keyer
