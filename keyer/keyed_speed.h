#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace keyer {

// Units of one word at this keyer's speeds: "PARIS " as the element table keys it, the word the
// calibration times (five of them a minute are 5 wpm).
inline constexpr int kUnitsPerWord = 59;
// A send of at least this many units is long enough to judge its speed by; a keyed speed further
// than this share from the set speed is told to the operator.
inline constexpr std::int64_t kJudgedSendUnits = 20;
inline constexpr double kToleratedDeviation = 0.10;

// Seconds one unit lasts at `wpm` words per minute, with a word of `unitsPerWord` units (59 as
// the element table spaces "PARIS ", 50 with standard spacing).
double unitSeconds(double wpm, int unitsPerWord = kUnitsPerWord);

// How fast one send was keyed: its units, the time they took on the line, and the time the
// speeds set for its characters ask for.
struct KeyedSpeed {
    std::int64_t units = 0;
    double seconds = 0;
    // The time the settings ask for: the units at the set speed, with the shaping (weight, ratio,
    // Farnsworth, extension) as keyed.
    double setSeconds = 0;
    // The units at the set speed alone, without the shaping; 0: the same as setSeconds.
    double unitsSeconds = 0;
    int unitsPerWord = kUnitsPerWord;

    double keyedWpm() const;
    // The set speed; where it changed within the send, the one that gives the send's set time.
    double setWpm() const;
    // Keyed against set: +0.25 is 25 % fast, -0.1 is 10 % slow.
    double deviation() const;
    // Long enough to judge and further from the set speed than is tolerated.
    bool offTheSetSpeed() const;
};

// Measures sends character by character. The window stamps a monotonic clock when a character's
// first element starts and when its last unit ends, outside the element loop, and passes the
// difference here; the time between two characters, where pending events and nested commands
// run, is thereby left out. Sends nest: a character belongs to the innermost send under way.
class SendSpeedMeter {
public:
    void beginSend();
    // A character of the innermost send: the units it walked (fewer when it was cut short), the
    // speed set while it was keyed and the time it took; `plannedUnits`, what its shaped symbols
    // ask for in units of the set speed (below 0: the units walked), and the units of a word under
    // the spacing in force. Ignored outside a send, and for a speed of 0 or less.
    void characterKeyed(std::int64_t units, int setWpm, std::chrono::nanoseconds took,
                        double plannedUnits = -1, int unitsPerWord = kUnitsPerWord);
    // Ends the innermost send: its measure, or nothing when it keyed no unit in measurable time.
    std::optional<KeyedSpeed> endSend();
    bool sending() const { return !m_sends.empty(); }

private:
    std::vector<KeyedSpeed> m_sends;
};

// "Last send keyed at 24.8 wpm, 24 % fast (set: 20 wpm)"; "... at the set speed (20 wpm)"
// within half a percent.
std::string keyedSpeedText(const KeyedSpeed& speed);
// What the operator is told of a send off the set speed, offering a new calibration.
std::string offSpeedText(const KeyedSpeed& speed);

} // namespace keyer
