#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keyer {

// How the keyer spaces characters and words.
//  Designed: the element table as it stands - 4 units at key up after every character, a space
//            of 8 more (words 12 apart), "PARIS " 59 units.
//  Standard: 3 units after a character, words 7 apart, "PARIS " 50 units, the elements at the
//            set speed as every other keyer and every decoder counts it.
enum class Spacing { Designed, Standard };

// Units of "PARIS " under a spacing: the word the speed in wpm counts.
int unitsPerWord(Spacing spacing);
// Units at key up between two words (a character's gap and a space).
int wordGapUnits(Spacing spacing);

// The element string keyed for a table row under a spacing: the row itself as designed; under
// standard spacing a character loses one of its closing "0" (3 units after it) and the space
// pattern is "000x" (with the 3 of the character before, 7 between words).
std::string keyedElements(std::string_view row, Spacing spacing);

// Ranges and defaults of the shaping of the elements.
inline constexpr int kWeightMin = 10;
inline constexpr int kWeightMax = 90;
inline constexpr int kWeightDefault = 50;
inline constexpr double kRatioMin = 2.0;
inline constexpr double kRatioMax = 4.5;
inline constexpr double kRatioDefault = 3.0;
inline constexpr int kFirstExtensionMaxMs = 50;
inline constexpr int kCompensationMaxMs = 25;

// The operator's timing choices.
struct TimingSettings {
    Spacing spacing = Spacing::Designed;
    // After each send long enough to judge, the calibration factor follows the measured speed.
    bool holdSpeed = true;
    int weight = kWeightDefault;  // percent of a dot and its gap that is key down, 10..90
    double ratio = kRatioDefault; // dash length in dots, 2.0..4.5
    int farnsworth = 0;           // overall speed in wpm with characters at the set speed; 0 off
    int firstExtensionMs = 0;     // added to the first key-down after a word's gap or the lead
    int compensationMs = 0;       // added to every key-down, taken from the key-up after it
    bool operator==(const TimingSettings&) const = default;
};

// The weight the peer daemon's weight request (-50..50) stands for on this keyer's scale.
int weightFromDaemon(int daemonWeight);

// Busy-loop steps of one unit: the calibration factor times the inner loop count, divided by the
// speed, exact to the step (a unit is whole passes and one part pass). 0 when any is 0 or less.
std::int64_t unitSteps(std::int32_t factor, std::int32_t innerLoopCount, std::int32_t wpm);

// How long one character is keyed: the busy-loop steps of each symbol of its keyed element
// string, in order, and what those stand for in units of the set speed.
struct CharacterPlan {
    std::vector<std::int64_t> steps;
    double units = 0; // set-speed units the steps stand for (the symbols' count when unshaped)
};

// What shapes one character beside the settings.
struct CharacterContext {
    std::int64_t unitSteps = 0; // steps of one unit at the set speed
    double unitSeconds = 0;     // seconds one unit lasts at the set speed (for the ms settings)
    int wpm = 0;                // the set speed
    // The first key-down of this character follows a key-up of a word's gap or more, or the PTT
    // lead: it takes the first-element extension.
    bool firstAfterPause = false;
};

// The steps of every symbol of `elements` (a keyed element string). With the default settings
// every symbol is one unit of steps, as the keyer has always keyed it. Otherwise:
//  - weight: every key-down element gains (weight - 50) / 50 of a unit, taken from the key-up
//    symbol after it, so the character's length is unchanged;
//  - ratio: every dash lasts `ratio` units in place of 3;
//  - Farnsworth (below the set speed): the key-up symbols after a character's last key-down and
//    those of a space are stretched so that "PARIS " takes a minute divided by the Farnsworth
//    speed, the characters themselves keyed at the set speed;
//  - first-element extension: added to the first key-down of the character when it follows a
//    pause (context);
//  - compensation: added to every key-down element and taken from the key-up after it.
// A key-up is never shortened below a tenth of a unit; no symbol has fewer than 0 steps.
CharacterPlan planCharacter(std::string_view elements, const TimingSettings& settings,
                            const CharacterContext& context);

// Gap symbols are stretched by this under Farnsworth (1 when off, or not below the set speed).
double farnsworthStretch(const TimingSettings& settings, int wpm);

// One test run of a calibration as the keyer timed it: the calibration factor it keyed at, the
// steps of each of its units, the units it keyed (in units of the set speed, as the shaping
// planned them: a dash of ratio 3.5 is 3.5) and the seconds they took (stamped on the steady
// clock outside the elements).
struct TestRun {
    std::int32_t factor = 0;
    std::int64_t unitSteps = 0;
    double units = 0;
    double seconds = 0;
};

// The calibration factor at which `wpm` is keyed under `spacing`, from two test runs: a unit's
// time is taken as a fixed cost (the line call and the symbol's own work) plus a time per step,
// fitted through both runs; where the fit is not sound (a run stalled: the longer unit not the
// longer time) each run alone is taken as proportional and the two factors averaged. The
// result is not clamped to the factor box. Nothing when a run is empty.
std::optional<double> calibratedFactor(const TestRun& first, const TestRun& second,
                                       std::int32_t wpm, std::int32_t innerLoopCount,
                                       Spacing spacing);

// Holding the set speed: the factor after a send measured `deviation` off its set time (+0.1:
// 10 % fast). The factor that would have keyed the send at the set speed is the factor times
// (1 + deviation). A send keyed fast is taken as it is (nothing on a computer makes busy loops
// run faster than they can: the factor was made too small, by a calibration under load), up to
// kHoldRiseMax times the factor; a send keyed slow may have been held up by another program
// for part of it, so the factor falls by at most kHoldFallShare of itself a send. A send within
// kHoldDeadBand leaves it; one within kHoldDamped moves it by half the deviation. The result is
// rounded to a whole factor and not clamped to the box.
inline constexpr double kHoldRiseMax = 3.0;
inline constexpr double kHoldDamped = 0.02;
inline constexpr double kHoldFallShare = 0.10;
inline constexpr double kHoldDeadBand = 0.002;
std::int32_t heldFactor(std::int32_t factor, double deviation);

} // namespace keyer
