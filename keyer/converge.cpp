/*
 * Does the calibration arithmetic; zero seconds or a zero desired speed throws from divide()
 * instead of yielding infinity.
 */
#include "keyer/converge.h"

#include "keyer/conversions.h"

namespace keyer {

double measuredWpm(std::int32_t seconds) {
    return divide(60.0, seconds) * 5.0;
}

ConvergeFactors convergeFactors(double v1, double v2, std::int32_t desiredWpm) {
    ConvergeFactors f;
    // With v1 = 22 and 20 wpm desired: 400 / 20 * 22 = 440.
    f.b = divide(kFirstTestFactor, desiredWpm) * v1;
    f.dv = divide(kSecondTestFactor, desiredWpm) * v2;
    f.mean = (f.b + f.dv) / 2.0;
    return f;
}

} // namespace keyer
