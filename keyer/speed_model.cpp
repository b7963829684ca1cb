#include "keyer/speed_model.h"

#include "keyer/timing.h"

namespace keyer {

std::int32_t unitCountFor(std::int32_t timingAdjust, std::int32_t wpm) {
    return static_cast<std::int32_t>(static_cast<double>(timingAdjust) / wpm);
}

std::int64_t SpeedModel::unitSteps(std::int32_t innerLoopCount) const {
    return keyer::unitSteps(Timing_Adjust, innerLoopCount, Wpm);
}

void SpeedModel::init_CW(std::int32_t factor, std::int32_t wpm) {
    if (factor > 0)
        Set_Timing_Adjust(factor);
    // The factor just applied is already used by this division.
    if (wpm > 0)
        set_speed(wpm);
}

} // namespace keyer
