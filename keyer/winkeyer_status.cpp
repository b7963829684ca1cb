/*
 * Builds the status and speed-pot bytes for the host and passes on only those that differ from the
 * last one reported. Each StatusMachine setter stores its flag, then lets changed() rebuild the
 * whole byte and compare it. SpeedPot does the same with a last byte of its own, and ModeRegister
 * converts between a byte and its flags.
 */
#include "keyer/winkeyer_status.h"

#include <algorithm>

namespace keyer::winkeyer {

ModeRegister ModeRegister::decode(std::uint8_t byte) {
    ModeRegister m;
    m.watchdogOff = byte & 0x80;
    m.paddleEcho = byte & 0x40;
    // The enumerators' order is the wire code: 0x90 gives 1, IambicA, with watchdogOff set.
    m.paddleMode = static_cast<PaddleMode>((byte >> 4) & 0x03);
    m.paddleSwap = byte & 0x08;
    m.serialEcho = byte & 0x04;
    m.autospace = byte & 0x02;
    m.contestSpacing = byte & 0x01;
    return m;
}

std::uint8_t ModeRegister::encode() const {
    return static_cast<std::uint8_t>((watchdogOff ? 0x80 : 0) | (paddleEcho ? 0x40 : 0) |
                                     (static_cast<int>(paddleMode) << 4) | (paddleSwap ? 0x08 : 0) |
                                     (serialEcho ? 0x04 : 0) | (autospace ? 0x02 : 0) |
                                     (contestSpacing ? 0x01 : 0));
}

std::uint8_t StatusMachine::status() const {
    std::uint8_t s = kStatusBase;
    // A break-in counts as busy even when no text is being sent, hence 0xC6.
    if (m_sending || m_breakIn)
        s |= kStatusBusy;
    if (m_breakIn)
        s |= kStatusBreakIn;
    if (m_wait)
        s |= kStatusWait;
    if (m_keyDown && m_wk1)
        s |= kStatusKeyDown;
    if (m_xoff)
        s |= kStatusXoff;
    return s;
}

// Only this updates m_reported; reading status() does not count as a report.
std::optional<std::uint8_t> StatusMachine::changed() {
    const std::uint8_t now = status();
    if (now == m_reported)
        return std::nullopt;
    m_reported = now;
    return now;
}

std::optional<std::uint8_t> StatusMachine::setSending(bool sending) {
    m_sending = sending;
    return changed();
}

std::optional<std::uint8_t> StatusMachine::setQueued(std::size_t queued) {
    // Above two thirds: XOFF; below one third: XON; in between the flag stays as it was.
    if (3 * queued > 2 * m_bufferSize)
        m_xoff = true;
    else if (3 * queued < m_bufferSize)
        m_xoff = false;
    return changed();
}

std::optional<std::uint8_t> StatusMachine::setBreakIn(bool breakIn) {
    m_breakIn = breakIn;
    return changed();
}

std::optional<std::uint8_t> StatusMachine::setWait(bool wait) {
    m_wait = wait;
    return changed();
}

std::optional<std::uint8_t> StatusMachine::setKeyDown(bool down) {
    m_keyDown = down;
    return changed();
}

// Keeps the WK1 mode and the buffer size.
void StatusMachine::clear() {
    m_sending = m_breakIn = m_wait = m_keyDown = m_xoff = false;
    m_reported = kStatusBase;
}

void SpeedPot::setup(int minWpm, int range) {
    m_min = minWpm;
    m_range = std::clamp(range, 0, 0x3F);
    // Forgetting the last byte makes the next changed() report even an equal one.
    m_reported.reset();
}

std::uint8_t SpeedPot::byteFor(int wpm) const {
    // With the defaults 10 and 25, 30 wpm gives step 20 and byte 0x94; 50 wpm stops at step 25,
    // 0x99.
    const int step = std::clamp(wpm - m_min, 0, m_range);
    return static_cast<std::uint8_t>(0x80 | step);
}

std::optional<std::uint8_t> SpeedPot::changed(int wpm) {
    const std::uint8_t b = byteFor(wpm);
    if (m_reported && *m_reported == b)
        return std::nullopt;
    m_reported = b;
    return b;
}

} // namespace keyer::winkeyer
