/*
 * Turns the bytes a host sends into events, one byte at a time, keeping a half-read command in the
 * parser's members between calls. A character becomes an event at once. A command byte first sets
 * how many argument bytes must follow, and an admin command needs its code byte before that number
 * is known. When the last byte has been counted, finish builds the event from the stored bytes and
 * returns the parser to idle, ready for the next command byte or character.
 */
#include "keyer/winkeyer_protocol.h"

namespace keyer::winkeyer {

namespace {

constexpr std::uint8_t kAdmin = 0x00;
constexpr std::size_t kEepromBytes = 256;

// Argument bytes an immediate or buffered command takes (0x16 is read by its first argument).
std::size_t argumentsOf(int command) {
    // feed asks this only for bytes 0x01 to 0x1F, so the default stands for the one-argument
    // commands in that range. 0x16 starts at 1 here and feed may raise it to 2.
    switch (command) {
    case 0x04: // lead tail
    case 0x1B: // two characters
        return 2;
    case 0x05: // min range x
        return 3;
    case 0x0F:
        return 15;
    case 0x07:
    case 0x08:
    case 0x0A:
    case 0x13:
    case 0x15:
    case 0x1E:
    case 0x1F:
        return 0;
    default:
        return 1;
    }
}

// Argument bytes an admin code takes.
std::size_t adminArgumentsOf(int code) {
    switch (code) {
    case 0x00: // calibrate
    case 0x04: // echo test
    case 0x0E: // standalone message number
    case 0x0F: // X1MODE
    case 0x16: // X2MODE
    case 0x19: // sidetone volume
        return 1;
    case 0x13: // FSK registers
        return 2;
    // Far more than the 15 bytes the parser stores; the rest are counted but not kept.
    case 0x0D:
        return kEepromBytes;
    // A code without arguments, known or not, completes its event on the code byte itself.
    default:
        return 0;
    }
}

Event adminEvent(int code, const std::array<std::uint8_t, 15>& args) {
    Event e;
    switch (code) {
    case 0x00:
        e.kind = Kind::Calibrate;
        e.a = args[0];
        break;
    case 0x01:
        e.kind = Kind::Reset;
        break;
    case 0x02:
        e.kind = Kind::HostOpen;
        e.answer = {kRevision};
        break;
    case 0x03:
        e.kind = Kind::HostClose;
        break;
    case 0x04:
        e.kind = Kind::EchoTest;
        e.a = args[0];
        e.answer = {args[0]};
        break;
    // These read-backs leave `answer` empty, because the value asked for is not known to the
    // parser; `a` tells the receiver which one is wanted.
    case 0x05:
    case 0x06:
    case 0x07:
    case 0x09:
    case 0x0C:
    case 0x15:
    case 0x17:
    case 0x18:
        e.kind = Kind::AdminQuery;
        e.a = code;
        break;
    case 0x0A:
        e.kind = Kind::Wk1Mode;
        break;
    case 0x0B:
        e.kind = Kind::Wk2Mode;
        break;
    case 0x0D:
        e.kind = Kind::LoadEeprom;
        break;
    case 0x0E:
        e.kind = Kind::StandaloneMessage;
        e.a = args[0];
        break;
    case 0x0F:
    case 0x13:
    case 0x16:
    case 0x19:
        e.kind = Kind::AdminSetting;
        e.a = code;
        e.b = args[0];
        // Only 0x13 has a second argument. For the other codes args[1] may still hold a byte of an
        // earlier command.
        e.c = code == 0x13 ? args[1] : 0;
        break;
    default:
        e.kind = Kind::AdminOther;
        e.a = code;
        break;
    }
    return e;
}

Kind commandKind(int command) {
    switch (command) {
    case 0x01:
        return Kind::Sidetone;
    case 0x02:
        return Kind::Speed;
    case 0x03:
        return Kind::Weight;
    case 0x04:
        return Kind::LeadTail;
    case 0x05:
        return Kind::PotSetup;
    case 0x06:
        return Kind::Pause;
    case 0x07:
        return Kind::PotRequest;
    case 0x08:
        return Kind::Backspace;
    case 0x09:
        return Kind::PinConfig;
    case 0x0A:
        return Kind::ClearBuffer;
    case 0x0B:
        return Kind::KeyImmediate;
    case 0x0C:
        return Kind::HscwSpeed;
    case 0x0D:
        return Kind::Farnsworth;
    case 0x0E:
        return Kind::ModeRegister;
    case 0x0F:
        return Kind::LoadDefaults;
    case 0x10:
        return Kind::FirstExtension;
    case 0x11:
        return Kind::KeyCompensation;
    case 0x12:
        return Kind::PaddleSwitchpoint;
    case 0x13:
        return Kind::Null;
    case 0x14:
        return Kind::SoftwarePaddle;
    case 0x15:
        return Kind::StatusRequest;
    case 0x16:
        return Kind::BufferPointer;
    case 0x17:
        return Kind::Ratio;
    case 0x18:
        return Kind::Ptt;
    case 0x19:
        return Kind::KeyDown;
    case 0x1A:
        return Kind::Wait;
    case 0x1B:
        return Kind::Prosign;
    case 0x1C:
        return Kind::BufferedSpeed;
    case 0x1D:
        return Kind::BufferedHscw;
    case 0x1E:
        return Kind::CancelBufferedSpeed;
    // Reached by 0x1F alone: finish handles 0x00 itself and feed takes larger bytes as characters
    // or drops them.
    default:
        return Kind::BufferedNop;
    }
}

} // namespace

bool isBuffered(Kind kind) {
    switch (kind) {
    case Kind::Character:
    case Kind::Ptt:
    case Kind::KeyDown:
    case Kind::Wait:
    case Kind::Prosign:
    case Kind::BufferedSpeed:
    case Kind::BufferedHscw:
    case Kind::CancelBufferedSpeed:
    case Kind::BufferedNop:
        return true;
    default:
        return false;
    }
}

// Leaves m_dropped running and m_args as it was. Old argument bytes do no harm because finish
// reads only as many as the current command took.
void Parser::reset() {
    m_command = -1;
    m_admin = -1;
    m_wanted = m_have = m_seen = 0;
}

void Parser::feed(std::uint8_t byte, std::vector<Event>& out) {
    // A byte's value decides its role only here, between commands. For example 00 04 41 gives one
    // EchoTest with a = 0x41, not a character.
    if (m_command < 0) {
        if (byte >= 0x20 && byte <= 0x7F) {
            Event e;
            e.kind = Kind::Character;
            e.a = byte;
            out.push_back(e);
            return;
        }
        if (byte >= 0x80) {
            ++m_dropped;
            return;
        }
        m_command = byte;
        m_admin = -1;
        m_have = m_seen = 0;
        m_wanted = byte == kAdmin ? 0 : argumentsOf(byte);
        // 0x0A, say, is complete already. For an admin command the 0 means "not known yet", so it
        // must not finish before its code has come.
        if (byte != kAdmin && m_wanted == 0)
            finish(out);
        return;
    }
    // Once m_admin is set, a further 0x00 is an ordinary argument.
    if (m_command == kAdmin && m_admin < 0) {
        m_admin = byte;
        m_wanted = adminArgumentsOf(byte);
        if (m_wanted == 0)
            finish(out);
        return;
    }
    // Guards the array: of the 256 EEPROM bytes the first 15 are stored, while m_seen goes on
    // counting, so the end of the command is still found.
    if (m_have < m_args.size())
        m_args[m_have++] = byte;
    ++m_seen;
    // The buffer pointer command takes a second byte for every sub-command but reset.
    if (m_command == 0x16 && m_seen == 1 && byte >= 1 && byte <= 3)
        m_wanted = 2;
    // 16 00 ends after one argument, 16 02 05 after two.
    if (m_seen >= m_wanted)
        finish(out);
}

// A command split between two calls is completed by the later one, since the state stays in the
// parser.
std::vector<Event> Parser::feed(const std::uint8_t* data, std::size_t n) {
    std::vector<Event> out;
    for (std::size_t i = 0; i < n; ++i)
        feed(data[i], out);
    return out;
}

void Parser::finish(std::vector<Event>& out) {
    Event e;
    if (m_command == kAdmin) {
        e = adminEvent(m_admin, m_args);
    } else {
        e.kind = commandKind(m_command);
        // Values the command did not take read as 0 instead of a leftover byte.
        e.a = m_wanted > 0 ? m_args[0] : 0;
        e.b = m_wanted > 1 ? m_args[1] : 0;
        e.c = m_wanted > 2 ? m_args[2] : 0;
        if (e.kind == Kind::LoadDefaults) {
            const auto& v = m_args;
            // The first three values are already in `defaults`, so the general fields are cleared.
            e.a = e.b = e.c = 0;
            e.defaults = {v[0], v[1], v[2],  v[3],  v[4],  v[5],  v[6], v[7],
                          v[8], v[9], v[10], v[11], v[12], v[13], v[14]};
        }
    }
    out.push_back(std::move(e));
    // Must come last, as the event is built from the members this clears.
    reset();
}

} // namespace keyer::winkeyer
