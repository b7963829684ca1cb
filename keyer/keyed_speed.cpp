/*
 * Adds up units and times per send and turns the sums into speeds and operator messages. beginSend
 * pushes a fresh record, characterKeyed adds to the top one and endSend pops it, so a nested
 * send's figures never enter the outer send. The speeds are derived from the sums only when asked
 * for.
 */
#include "keyer/keyed_speed.h"

#include <cmath>
#include <cstdio>

namespace keyer {

namespace {

std::string format(const char* pattern, double value) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// A speed as the operator sets it: whole numbers without a fraction.
std::string wpmText(double wpm) {
    return std::abs(wpm - std::round(wpm)) < 0.05 ? format("%.0f", wpm) : format("%.1f", wpm);
}

// Drops the sign; the callers state the direction in words.
std::string percentText(double deviation) {
    return format("%.0f", std::abs(deviation) * 100.0) + " %";
}

} // namespace

double unitSeconds(double wpm, int unitsPerWord) {
    return 60.0 / (unitsPerWord * wpm);
}

double KeyedSpeed::keyedWpm() const {
    // Scales by the time ratio, so shaping that lengthens both times does not read as slow keying:
    // 20 wpm with 10 s asked for and 8 s taken gives 25 wpm. Needs seconds above 0.
    return setWpm() * setSeconds / seconds;
}

double KeyedSpeed::setWpm() const {
    const double plain = unitsSeconds > 0 ? unitsSeconds : setSeconds;
    // With 59-unit words, one word at 20 wpm (3 s) and one at 10 wpm (6 s) give 118 * 60 / (59 *
    // 9), about 13.3 wpm.
    return static_cast<double>(units) * 60.0 / (unitsPerWord * plain);
}

double KeyedSpeed::deviation() const {
    return setSeconds / seconds - 1.0;
}

bool KeyedSpeed::offTheSetSpeed() const {
    return units >= kJudgedSendUnits && std::abs(deviation()) > kToleratedDeviation;
}

void SendSpeedMeter::beginSend() {
    m_sends.emplace_back();
}

void SendSpeedMeter::characterKeyed(std::int64_t units, int setWpm, std::chrono::nanoseconds took,
                                    double plannedUnits, int unitsPerWord) {
    if (m_sends.empty() || setWpm <= 0 || units <= 0 || unitsPerWord <= 0)
        return;
    KeyedSpeed& send = m_sends.back();
    const double unit = unitSeconds(setWpm, unitsPerWord);
    send.units += units;
    send.seconds += std::chrono::duration<double>(took).count();
    send.setSeconds += (plannedUnits < 0 ? static_cast<double>(units) : plannedUnits) * unit;
    send.unitsSeconds += static_cast<double>(units) * unit;
    // The last character's word length applies to the whole send.
    send.unitsPerWord = unitsPerWord;
}

std::optional<KeyedSpeed> SendSpeedMeter::endSend() {
    if (m_sends.empty())
        return std::nullopt;
    const KeyedSpeed send = m_sends.back();
    // Popped before the check below, so a send without a usable measure still ends. That check
    // also keeps a zero time out of the divisions in KeyedSpeed.
    m_sends.pop_back();
    if (send.units <= 0 || send.seconds <= 0)
        return std::nullopt;
    return send;
}

std::string keyedSpeedText(const KeyedSpeed& speed) {
    const std::string set = wpmText(speed.setWpm()) + " wpm";
    const double d = speed.deviation();
    // Any smaller deviation would print as "0 %".
    if (std::abs(d) < 0.005)
        return "Last send keyed at the set speed (" + set + ")";
    return "Last send keyed at " + format("%.1f", speed.keyedWpm()) + " wpm, " + percentText(d) +
           (d > 0 ? " fast" : " slow") + " (set: " + set + ")";
}

std::string offSpeedText(const KeyedSpeed& speed) {
    const double d = speed.deviation();
    return "The last send was keyed at " + format("%.1f", speed.keyedWpm()) + " wpm, " +
           percentText(d) + (d > 0 ? " faster" : " slower") + " than the " +
           wpmText(speed.setWpm()) +
           " wpm set. The speed calibration no longer fits this computer (it may have been "
           "timed while other programs kept the processor busy).\n\rCalibrate again now? It keys "
           "the test text on the keying line for about a minute: have a dummy load connected, or "
           "the transmitter on receive.";
}

} // namespace keyer
