#include "keyer/unit_wait.h"

#include <cstdint>

namespace keyer {

void countDown(int n) {
    // Every step is one multiply-add on a register that depends on the step before, pinned by an
    // empty asm statement so that the compiler can neither drop nor shorten the loop. Its cost
    // is a few cycles, the same every step: a pass of 1,700,000 steps lasts about 2.4 ms here.
    // A counter kept in volatile memory instead swings between about 0.6 and 4 ms a pass with
    // the processor's store forwarding, which would spoil element timing.
    std::uint32_t acc = 1;
    for (int i = n; i > 0; --i) {
        acc = acc * 1664525u + 1013904223u;
        __asm__ __volatile__("" : "+r"(acc));
    }
}

} // namespace keyer
