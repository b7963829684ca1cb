#pragma once

#include <cstdint>

namespace keyer {

// Test text of a calibration run: five words PARIS, each followed by a blank.
inline constexpr const char* kCalibrationText = "PARIS PARIS PARIS PARIS PARIS ";
// Calibration factors of the two test runs of a converge run.
inline constexpr std::int32_t kFirstTestFactor = 400;
inline constexpr std::int32_t kSecondTestFactor = 1000;

// About how long a converge run keys the line, in whole seconds rounded to 5 (at least 5): its
// two test runs at the test factors, where `factor` gives `wpm` (the speed is taken as
// inversely proportional to the factor). Neither may be 0 or less: 0 is returned then.
std::int32_t convergeRunSeconds(std::int32_t wpm, std::int32_t factor);

// Speed in words per minute of the five-word test text keyed in `seconds` (> 0).
double measuredWpm(std::int32_t seconds);

// Factors at which each test run would have given the desired speed, taking the speed as
// inversely proportional to the factor, and their mean.
struct ConvergeFactors {
    double b = 0;    // from the first test run
    double dv = 0;   // from the second test run
    double mean = 0; // the new calibration factor before truncation
};

// Throws ConvertError "Floating point division by zero" when desiredWpm is 0.
ConvergeFactors convergeFactors(double v1, double v2, std::int32_t desiredWpm);

} // namespace keyer
