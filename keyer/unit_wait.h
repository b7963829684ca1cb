#pragma once

#include <cstdint>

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

// Waits `steps` busy-loop steps: whole passes of the inner loop count read from
// `innerLoopCount()` at the start of each, then one part pass of what is left, so that a unit
// lasts exactly the steps the speed asks for, not a whole number of passes. Nothing for 0 or
// less, or when the inner loop count reads 0 or less.
template <class InnerLoopCount>
void waitSteps(std::int64_t steps, InnerLoopCount&& innerLoopCount) {
    while (steps > 0) {
        const std::int32_t inner = innerLoopCount();
        if (inner <= 0)
            return;
        const std::int64_t pass = steps < inner ? steps : inner;
        countDown(static_cast<int>(pass));
        steps -= pass;
    }
}

// Waits `steps` as waitSteps does, asking `check()` after every `everyPasses` passes (every pass
// when 1 or less): a check that answers true ends the wait there. Returns the steps not waited:
// 0 when all were (or the inner loop count read 0 or less). A check costs what it costs, on top
// of the steps.
template <class InnerLoopCount, class Check>
std::int64_t waitStepsChecking(std::int64_t steps, InnerLoopCount&& innerLoopCount, int everyPasses,
                               Check&& check) {
    int passes = 0;
    while (steps > 0) {
        const std::int32_t inner = innerLoopCount();
        if (inner <= 0)
            return 0;
        const std::int64_t pass = steps < inner ? steps : inner;
        countDown(static_cast<int>(pass));
        steps -= pass;
        if (++passes >= everyPasses) {
            passes = 0;
            if (steps > 0 && check())
                return steps;
        }
    }
    return 0;
}

} // namespace keyer
