#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace keyer::winkeyer {

// The byte stream a WinKeyer host writes, read into events. Every byte is a command byte
// (0x00-0x1F) that takes a fixed number of argument bytes, or a character to key (0x20-0x7F).
// Argument bytes are counted whatever their value (0x0A, printable or 0xFF inside an argument is
// an argument), so a command always ends after a known number of bytes and the parser can never
// be left waiting for something that will not come. Bytes from 0x80 up outside a command are
// dropped.

// The firmware revision answered to host open. 31 is the WinKeyer 3.1's: hosts choose their
// command set from it (fldigi wants 31 or more before it offers its FSK keying; N1MM+, QLog and
// the others treat 30 and up as a WK3, whose commands are a superset of the WK2's), and every
// WK3 admin command is counted here, so nothing a WK3 host sends can wedge the parser.
constexpr std::uint8_t kRevision = 31;

enum class Kind {
    // Admin commands (0x00 then a code). Answers owed by the keyer are in `answer`.
    Calibrate,         // 00 00 x
    Reset,             // 00 01: back to power-on settings, buffer cleared
    HostOpen,          // 00 02: answer the revision byte
    HostClose,         // 00 03: back to standalone
    EchoTest,          // 00 04 n: answer n
    AdminQuery,        // 00 05/06/07/09/0C/15/17/18: a value read-back (a = the code)
    Wk1Mode,           // 00 0A
    Wk2Mode,           // 00 0B
    LoadEeprom,        // 00 0D + 256 bytes, counted and dropped
    StandaloneMessage, // 00 0E n
    AdminSetting,      // 00 0F/13/16/19 + 1 or 2 bytes (a = code, b = first, c = second)
    AdminOther,        // 00 code with no argument, not listed above (a = the code)

    // Immediate commands.
    Sidetone,          // 01 n
    Speed,             // 02 wpm (0: follow the speed pot)
    Weight,            // 03 w
    LeadTail,          // 04 lead tail (a = lead, b = tail, each in 10 ms steps)
    PotSetup,          // 05 min range x (a = min, b = range, c = x)
    Pause,             // 06 1/0 (a != 0: pause)
    PotRequest,        // 07: answer one speed-pot byte
    Backspace,         // 08
    PinConfig,         // 09 n
    ClearBuffer,       // 0A
    KeyImmediate,      // 0B 1/0 (a != 0: key down)
    HscwSpeed,         // 0C n
    Farnsworth,        // 0D wpm (0: off)
    ModeRegister,      // 0E n
    LoadDefaults,      // 0F + 15 bytes, decoded in `defaults`
    FirstExtension,    // 10 ms
    KeyCompensation,   // 11 ms
    PaddleSwitchpoint, // 12 n
    Null,              // 13
    SoftwarePaddle,    // 14 0..3
    StatusRequest,     // 15: answer one status byte
    BufferPointer,     // 16 n [x] (a = n, b = x when n is 1..3)
    Ratio,             // 17 n

    // Buffered: these go into the text queue, in order with the characters.
    Character,           // a = the byte, 0x20-0x7F
    Ptt,                 // 18 1/0 (a != 0: PTT on)
    KeyDown,             // 19 s: key down for a seconds
    Wait,                // 1A s: silence for a seconds
    Prosign,             // 1B c1 c2: a and b keyed as one character
    BufferedSpeed,       // 1C wpm
    BufferedHscw,        // 1D n
    CancelBufferedSpeed, // 1E
    BufferedNop,         // 1F
};

// The 15 values of load defaults (0x0F), in the order the host sends them.
struct Defaults {
    std::uint8_t mode = 0;
    std::uint8_t wpm = 0;
    std::uint8_t sidetone = 0;
    std::uint8_t weight = 0;
    std::uint8_t lead = 0;
    std::uint8_t tail = 0;
    std::uint8_t minWpm = 0;
    std::uint8_t range = 0;
    std::uint8_t firstExtension = 0;
    std::uint8_t keyCompensation = 0;
    std::uint8_t farnsworth = 0;
    std::uint8_t switchpoint = 0;
    std::uint8_t ratio = 0;
    std::uint8_t pinConfig = 0;
    std::uint8_t last = 0; // 0 or 0xFF as hosts send it; no meaning here
    bool operator==(const Defaults&) const = default;
};

struct Event {
    Kind kind = Kind::Null;
    int a = 0;
    int b = 0;
    int c = 0;
    Defaults defaults; // LoadDefaults only
    // Bytes the keyer owes the host for this event, as the parser alone can tell them (host
    // open: the revision; echo test: the byte). Answers that depend on the keyer's state (status,
    // speed pot) are the keyer's: see winkeyer_status.h.
    std::vector<std::uint8_t> answer;
    bool operator==(const Event&) const = default;
};

// True for the events that go into the text queue in order with the characters.
bool isBuffered(Kind kind);

class Parser {
public:
    // Reads one byte; an event completed by it is appended to `out`.
    void feed(std::uint8_t byte, std::vector<Event>& out);
    // Reads `n` bytes and returns the events they complete.
    std::vector<Event> feed(const std::uint8_t* data, std::size_t n);
    std::vector<Event> feed(const std::vector<std::uint8_t>& bytes) {
        return feed(bytes.data(), bytes.size());
    }

    // Discards a command begun and not finished (the host closed the port mid-command).
    void reset();
    // True while a command waits for more argument bytes.
    bool midCommand() const { return m_command >= 0; }
    // Bytes dropped because they were neither a command nor a character.
    std::size_t droppedBytes() const { return m_dropped; }

private:
    void finish(std::vector<Event>& out);

    int m_command = -1;       // the command byte being read, -1 when none
    int m_admin = -1;         // after 0x00: the admin code, -1 until it has come
    std::size_t m_wanted = 0; // argument bytes the command takes (known once m_admin is known)
    std::size_t m_have = 0;   // argument bytes kept so far (the first 15)
    std::size_t m_seen = 0;   // argument bytes read so far
    std::array<std::uint8_t, 15> m_args{};
    std::size_t m_dropped = 0;
};

} // namespace keyer::winkeyer
