#pragma once

#include <cstdint>

namespace keyer {

// Passes per unit for a calibration factor and a speed in words per minute: the factor divided
// by the speed, truncated toward zero. The caller passes a positive speed.
std::int32_t unitCountFor(std::int32_t timingAdjust, std::int32_t wpm);

// The keyer's speed state: the calibration factor in force and the passes per unit (whole
// passes, as shown), and the speed they were computed for, from which a unit's exact steps come.
struct SpeedModel {
    std::int32_t Timing_Adjust = 0;
    std::int32_t Unit_Count = 0;
    std::int32_t Wpm = 0; // the speed of the last set_speed

    void Set_Timing_Adjust(std::int32_t x) { Timing_Adjust = x; }
    void set_speed(std::int32_t wpm) {
        Unit_Count = unitCountFor(Timing_Adjust, wpm);
        Wpm = wpm;
    }
    // Busy-loop steps of one unit at the factor and speed last applied: the factor times the
    // inner loop count divided by the speed, whole passes and a part pass.
    std::int64_t unitSteps(std::int32_t innerLoopCount) const;

    // Applies the factor, then the speed; a value of 0 or less is not applied.
    void init_CW(std::int32_t factor, std::int32_t wpm);
};

} // namespace keyer
