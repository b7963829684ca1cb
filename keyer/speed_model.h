#pragma once

#include <cstdint>

namespace keyer {

// Passes per unit for a calibration factor and a speed in words per minute: the factor divided
// by the speed, truncated toward zero. The caller passes a positive speed.
std::int32_t unitCountFor(std::int32_t timingAdjust, std::int32_t wpm);

// The keyer's speed state: the calibration factor in force and the passes per unit.
struct SpeedModel {
    std::int32_t Timing_Adjust = 0;
    std::int32_t Unit_Count = 0;

    void Set_Timing_Adjust(std::int32_t x) { Timing_Adjust = x; }
    void set_speed(std::int32_t wpm) { Unit_Count = unitCountFor(Timing_Adjust, wpm); }

    // Applies the factor, then the speed; a value of 0 or less is not applied.
    void init_CW(std::int32_t factor, std::int32_t wpm);
};

} // namespace keyer
