#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace keyer::winkeyer {

// The keyer's status byte: 0xC0 and these bits.
constexpr std::uint8_t kStatusBase = 0xC0;
constexpr std::uint8_t kStatusXoff = 0x01;
constexpr std::uint8_t kStatusBreakIn = 0x02;
constexpr std::uint8_t kStatusBusy = 0x04;
constexpr std::uint8_t kStatusKeyDown = 0x08;
constexpr std::uint8_t kStatusWait = 0x10;

// The host text buffer, in bytes: the hardware's size, so that a host paces itself against it
// as it would against the keyer it was written for. XOFF is raised when more than two thirds of
// it are waiting and dropped when less than a third are.
constexpr std::size_t kBufferSize = 128;

// The speed pot's set-up (0x05 min range x) before a host sets it: the keyer's own defaults.
constexpr int kDefaultPotMin = 10;
constexpr int kDefaultPotRange = 25;

enum class PaddleMode { IambicB, IambicA, Ultimatic, Bug };

// The mode register (0x0E, and the first value of load defaults).
struct ModeRegister {
    bool watchdogOff = false;                    // bit 7
    bool paddleEcho = false;                     // bit 6
    PaddleMode paddleMode = PaddleMode::IambicB; // bits 5-4
    bool paddleSwap = false;                     // bit 3
    bool serialEcho = false;                     // bit 2
    bool autospace = false;                      // bit 1
    bool contestSpacing = false;                 // bit 0
    bool operator==(const ModeRegister&) const = default;

    static ModeRegister decode(std::uint8_t byte);
    std::uint8_t encode() const;
};

// What the keyer tells the host without being asked: the status byte whenever one of its bits
// changes. Each setter returns the byte to send when the status changed, and nothing otherwise.
class StatusMachine {
public:
    explicit StatusMachine(std::size_t bufferSize = kBufferSize) : m_bufferSize(bufferSize) {}

    // Sending: true as the keyer starts keying the host's text, false once the buffer has
    // emptied and the last element has ended (BUSY).
    std::optional<std::uint8_t> setSending(bool sending);
    // Bytes waiting in the buffer (XOFF with hysteresis).
    std::optional<std::uint8_t> setQueued(std::size_t queued);
    // A paddle break-in begins or ends: BUSY and BREAKIN while it lasts (0xC6, then 0xC0).
    std::optional<std::uint8_t> setBreakIn(bool breakIn);
    // The keyer waits (a buffered wait, a pause).
    std::optional<std::uint8_t> setWait(bool wait);
    // The key's level. Reported only in WK1 mode: in WK2 mode that bit marks a push-button
    // status, which this keyer has none of.
    std::optional<std::uint8_t> setKeyDown(bool down);
    void setWk1Mode(bool on) { m_wk1 = on; }

    // The status byte now (the answer to a status request, 0x15).
    std::uint8_t status() const;
    bool xoff() const { return m_xoff; }
    // Back to the state after power-on (host open, reset); the next change is reported against
    // the plain 0xC0.
    void clear();

private:
    std::optional<std::uint8_t> changed();

    std::size_t m_bufferSize;
    bool m_sending = false;
    bool m_breakIn = false;
    bool m_wait = false;
    bool m_keyDown = false;
    bool m_xoff = false;
    bool m_wk1 = false;
    std::uint8_t m_reported = kStatusBase;
};

// The speed pot as the host sees it: 0x80 | (wpm - min), the step clamped to the range set by
// 0x05 (and to the six bits of the byte).
class SpeedPot {
public:
    void setup(int minWpm, int range);
    std::uint8_t byteFor(int wpm) const;
    // The byte for `wpm` when it differs from the last one reported (unsolicited pot byte).
    std::optional<std::uint8_t> changed(int wpm);
    int minWpm() const { return m_min; }
    int range() const { return m_range; }

private:
    int m_min = kDefaultPotMin;
    int m_range = kDefaultPotRange;
    std::optional<std::uint8_t> m_reported;
};

} // namespace keyer::winkeyer
