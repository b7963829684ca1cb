#include "keyer/unit_wait.h"

#include <cstdint>

namespace keyer {

void countDown(int n) {
    // The volatile counter makes every step a real memory decrement; the multiply-add on a
    // register gives each step a fixed cost of a few cycles, so that a pass of 1,700,000 steps
    // lasts about 2 ms on a current processor and the calibration factor stays in its range.
    volatile int counter = n;
    std::uint32_t acc = 1;
    while (counter > 0) {
        acc = acc * 1664525u + 1013904223u;
        __asm__ __volatile__("" : "+r"(acc));
        counter = counter - 1;
    }
}

void waitUnit(int unitCount, const std::function<int()>& innerLoopCount) {
    for (int pass = 0; pass < unitCount; ++pass)
        countDown(innerLoopCount());
}

} // namespace keyer
