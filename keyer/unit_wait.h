#pragma once

#include <functional>

namespace keyer {

// Counts n down to zero, one step at a time. Every step carries a fixed amount of work that the
// compiler cannot remove, so the time of a count is proportional to n. n <= 0 does nothing.
void countDown(int n);

// Waits one keying unit: `unitCount` passes (none when it is 0 or less), each counting down the
// inner loop count read anew from `innerLoopCount` at the start of the pass.
void waitUnit(int unitCount, const std::function<int()>& innerLoopCount);

} // namespace keyer
