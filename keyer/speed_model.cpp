#include "keyer/speed_model.h"

namespace keyer {

std::int32_t unitCountFor(std::int32_t timingAdjust, std::int32_t wpm) {
    return static_cast<std::int32_t>(static_cast<double>(timingAdjust) / wpm);
}

void SpeedModel::init_CW(std::int32_t factor, std::int32_t wpm) {
    if (factor > 0)
        Set_Timing_Adjust(factor);
    // The factor just applied is already used by this division.
    if (wpm > 0)
        set_speed(wpm);
}

} // namespace keyer
