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

std::int32_t convergeRunSeconds(std::int32_t wpm, std::int32_t factor) {
    if (wpm <= 0 || factor <= 0)
        return 0;
    // Five words take 300 / v seconds at v wpm; a test run at factor F keys wpm * factor / F.
    const double seconds =
        300.0 * (kFirstTestFactor + kSecondTestFactor) / (static_cast<double>(wpm) * factor);
    const auto rounded = static_cast<std::int32_t>(seconds / 5.0 + 0.5) * 5;
    return rounded < 5 ? 5 : rounded;
}

} // namespace keyer
