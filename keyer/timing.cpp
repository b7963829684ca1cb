#include "keyer/timing.h"

#include <algorithm>
#include <cmath>

namespace keyer {

namespace {

// A key-up keeps at least this share of a unit, whatever weight and compensation take from it.
constexpr double kShortestKeyUp = 0.1;

// Units at key up after one character, and between two words.
int characterGapUnits(Spacing spacing) {
    return spacing == Spacing::Designed ? 4 : 3;
}

// Units of "PARIS " that are gaps between characters and words: four character gaps and a
// word gap.
int gapUnitsPerWord(Spacing spacing) {
    return 4 * characterGapUnits(spacing) + wordGapUnits(spacing);
}

} // namespace

int unitsPerWord(Spacing spacing) {
    return spacing == Spacing::Designed ? 59 : 50;
}

int wordGapUnits(Spacing spacing) {
    return spacing == Spacing::Designed ? 12 : 7;
}

std::string keyedElements(std::string_view row, Spacing spacing) {
    std::string keyed(row);
    if (spacing == Spacing::Designed)
        return keyed;
    if (keyed.find('1') == std::string::npos)
        return "000x"; // a space, or a code without a row: with the gap before it, 7 units
    // One closing "0" fewer: the end mark is the third unit after the last element.
    const std::size_t end = keyed.rfind('x');
    if (end != std::string::npos && end >= 1 && keyed[end - 1] == '0')
        keyed.erase(end - 1, 1);
    return keyed;
}

int weightFromDaemon(int daemonWeight) {
    const int w = std::clamp(daemonWeight, -50, 50);
    // The daemon's -50..50 spans 20..80 % on its tone library's scale; the same here.
    return kWeightDefault + static_cast<int>(std::lround(w * 0.6));
}

std::int64_t unitSteps(std::int32_t factor, std::int32_t innerLoopCount, std::int32_t wpm) {
    if (factor <= 0 || innerLoopCount <= 0 || wpm <= 0)
        return 0;
    return static_cast<std::int64_t>(factor) * innerLoopCount / wpm;
}

double farnsworthStretch(const TimingSettings& settings, int wpm) {
    if (settings.farnsworth <= 0 || wpm <= 0 || settings.farnsworth >= wpm)
        return 1.0;
    const double u = unitsPerWord(settings.spacing);
    const double g = gapUnitsPerWord(settings.spacing);
    // A word at the Farnsworth speed lasts U * S / F units of the set speed; its characters keep
    // U - G of them, the gaps share the rest.
    return (u * wpm / settings.farnsworth - (u - g)) / g;
}

CharacterPlan planCharacter(std::string_view elements, const TimingSettings& settings,
                            const CharacterContext& context) {
    const std::size_t n = elements.size();
    std::vector<double> units(n, 1.0);
    const std::size_t lastDown = elements.rfind('1');
    // Symbols from here on are the gap after the character (all of a space).
    const std::size_t gapFrom = lastDown == std::string_view::npos ? 0 : lastDown + 1;
    const double stretch = farnsworthStretch(settings, context.wpm);
    const double msUnits = context.unitSeconds > 0 ? 0.001 / context.unitSeconds : 0.0;
    const double weightUnits = (std::clamp(settings.weight, kWeightMin, kWeightMax) - 50) / 50.0;
    const double ratio = std::clamp(settings.ratio, kRatioMin, kRatioMax);
    const double compensation =
        std::clamp(settings.compensationMs, 0, kCompensationMaxMs) * msUnits;
    const double extension =
        context.firstAfterPause
            ? std::clamp(settings.firstExtensionMs, 0, kFirstExtensionMaxMs) * msUnits
            : 0.0;

    for (std::size_t i = gapFrom; i < n; ++i)
        units[i] = stretch;
    bool first = true;
    for (std::size_t i = 0; i < n;) {
        if (elements[i] != '1') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && elements[end] == '1')
            ++end;
        const std::size_t length = end - i;
        if (length > 1)
            for (std::size_t j = i; j < end; ++j)
                units[j] = ratio / 3.0;
        if (first && extension > 0)
            units[i] += extension;
        first = false;
        // Weight and compensation lengthen the element's last unit and shorten the key-up after
        // it, which keeps at least its shortest share.
        const double moved = weightUnits + compensation;
        units[end - 1] = std::max(units[end - 1] + moved, kShortestKeyUp);
        if (end < n) {
            const double before = units[end];
            units[end] = std::max(before - moved, std::min(before, kShortestKeyUp));
        }
        i = end;
    }

    CharacterPlan plan;
    plan.steps.reserve(n);
    // Rounded on the running sum, so that no symbol's rounding adds up along the character.
    double sum = 0;
    std::int64_t done = 0;
    for (double u : units) {
        sum += u;
        const auto upTo =
            static_cast<std::int64_t>(std::llround(sum * static_cast<double>(context.unitSteps)));
        plan.steps.push_back(std::max<std::int64_t>(0, upTo - done));
        done = std::max(done, upTo);
    }
    plan.units = sum;
    return plan;
}

std::optional<double> calibratedFactor(const TestRun& first, const TestRun& second,
                                       std::int32_t wpm, std::int32_t innerLoopCount,
                                       Spacing spacing) {
    if (wpm <= 0 || innerLoopCount <= 0)
        return std::nullopt;
    for (const TestRun* run : {&first, &second})
        if (run->units <= 0 || run->seconds <= 0 || run->unitSteps <= 0 || run->factor <= 0)
            return std::nullopt;
    const double wanted = 60.0 / (static_cast<double>(unitsPerWord(spacing)) * wpm);
    const double t1 = first.seconds / first.units;
    const double t2 = second.seconds / second.units;
    const double k1 = static_cast<double>(first.unitSteps);
    const double k2 = static_cast<double>(second.unitSteps);
    const auto factorForSteps = [wpm, innerLoopCount](double steps) {
        return steps * wpm / innerLoopCount;
    };
    if (k1 != k2) {
        const double perStep = (t2 - t1) / (k2 - k1);
        const double fixed = t1 - perStep * k1;
        // A fixed cost of a unit is never negative; a little below 0 is the clock's noise.
        if (perStep > 0 && fixed > -0.25 * std::min(t1, t2)) {
            const double cost = std::max(fixed, 0.0);
            if (wanted > cost)
                return factorForSteps((wanted - cost) / perStep);
        }
    }
    // Each run alone, its unit's time taken as proportional to its factor.
    const double b = first.factor * wanted / t1;
    const double dv = second.factor * wanted / t2;
    return (b + dv) / 2.0;
}

std::int32_t heldFactor(std::int32_t factor, double deviation) {
    if (factor <= 0 || !std::isfinite(deviation) || std::abs(deviation) < kHoldDeadBand)
        return factor;
    // A small deviation is as likely a passing load or the clock's grain as the factor: half of
    // it is taken, so that sends keyed on an ordinary busy computer do not chase each other.
    const double step = std::abs(deviation) < kHoldDamped ? deviation / 2 : deviation;
    const double share = std::clamp(1.0 + step, 1.0 - kHoldFallShare, kHoldRiseMax);
    return static_cast<std::int32_t>(std::lround(factor * share));
}

} // namespace keyer
