#include "keyer/net_request.h"

#include "keyer/host_characters.h"

#include <algorithm>

namespace keyer {

namespace {

constexpr char kEsc = '\x1b';

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal number `text`, with an optional minus sign when `signedValue`; clamped to
// [-limit, limit] so that any number of digits is read without overflow. False when `text` is
// not such a number.
bool readNumber(std::string_view text, bool signedValue, long long limit, long long& value) {
    bool negative = false;
    if (signedValue && !text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    long long n = 0;
    for (char c : text) {
        if (!isDigit(c))
            return false;
        n = std::min(n * 10 + (c - '0'), limit + 1);
    }
    value = negative ? -n : n;
    return true;
}

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace

NetRequest parseNetRequest(std::string_view datagram) {
    // The request ends at its first NUL byte, as the daemon reads it: some loggers (xlog) send a
    // buffer of fixed size, the request, a NUL and whatever the buffer held after it.
    datagram = datagram.substr(0, datagram.find('\0'));
    // A logger may end its request with a line break; it is no part of the request.
    while (!datagram.empty() && (datagram.back() == '\r' || datagram.back() == '\n'))
        datagram.remove_suffix(1);
    if (datagram.empty())
        return {};
    if (datagram.front() != kEsc) {
        // A caret asks for the text before it as the answer once that is keyed; the caret and
        // whatever follows it are no part of the text.
        const std::size_t caret = datagram.find('^');
        if (caret == std::string_view::npos)
            return {NetRequestKind::Text, upperAscii(datagram), 0, {}};
        const std::string_view text = datagram.substr(0, caret);
        if (text.empty())
            return {};
        return {NetRequestKind::Text, upperAscii(text), 0, std::string(text)};
    }
    if (datagram.size() < 2)
        return {};
    const char code = datagram[1];
    const std::string_view arg = datagram.substr(2);
    long long n = 0;
    switch (code) {
    // Whatever follows them, stopping is the safe side.
    case '0':
        return {NetRequestKind::Reset, {}, 0, {}};
    case '4':
        return {NetRequestKind::Abort, {}, 0, {}};
    case '2':
        if (readNumber(arg, false, kNetSpeedMax, n) && n >= kNetSpeedMin && n <= kNetSpeedMax)
            return {NetRequestKind::Speed, {}, static_cast<int>(n), {}};
        return {};
    case 'c':
        // A hold longer than the bound (or of negative length) is refused, not shortened: the
        // sender asked for something else than what a clamped hold would key.
        if (readNumber(arg, true, kNetTuneMaxSeconds, n) && n >= 0 && n <= kNetTuneMaxSeconds)
            return {NetRequestKind::Tune, {}, static_cast<int>(n), {}};
        return {};
    case 'h':
        return {NetRequestKind::Reply, std::string(arg), 0, {}};
    case 'a':
        if (arg == "0" || arg == "1")
            return {NetRequestKind::Ptt, {}, arg == "1" ? 1 : 0, {}};
        return {};
    case 'd':
        // As the daemon: too long is clipped, negative or malformed is ignored.
        if (readNumber(arg, false, kNetPttLeadMaxMs, n))
            return {NetRequestKind::PttLead,
                    {},
                    static_cast<int>(std::min<long long>(n, kNetPttLeadMaxMs)),
                    {}};
        return {};
    case '3': // sidetone pitch, as the daemon takes it: out of range is ignored
        if (readNumber(arg, false, kNetPitchMax, n) && n <= kNetPitchMax)
            return {NetRequestKind::Pitch, {}, static_cast<int>(n), {}};
        return {};
    case 'g': // sidetone volume
        if (readNumber(arg, false, kNetVolumeMax, n) && n <= kNetVolumeMax)
            return {NetRequestKind::Volume, {}, static_cast<int>(n), {}};
        return {};
    case '7': // weight, as the daemon takes it: out of range is ignored
        if (readNumber(arg, true, kNetWeightMax, n) && n >= -kNetWeightMax && n <= kNetWeightMax)
            return {NetRequestKind::Weight, {}, static_cast<int>(n), {}};
        return {};
    default:
        // Exit, device, port, sound, band outputs and the rest: nothing a sender
        // asks for here may end the program, move the socket or write a file.
        return {};
    }
}

NetTextStep netTextStep(char c) {
    switch (c) {
    case '+':
        return NetTextStep::Faster;
    case '-':
        return NetTextStep::Slower;
    case '~':
        return NetTextStep::Nothing;
    default:
        return keyedInHostText(static_cast<unsigned char>(c)) ? NetTextStep::Key
                                                              : NetTextStep::Skipped;
    }
}

int steppedSpeed(int wpm, NetTextStep step) {
    // In 64 bits: a typed speed may be any 32-bit value.
    const long long w = wpm;
    switch (step) {
    case NetTextStep::Faster:
        return static_cast<int>(
            std::clamp<long long>(w + kNetSpeedStep, kNetSpeedMin, kNetSpeedMax));
    case NetTextStep::Slower:
        return static_cast<int>(
            std::clamp<long long>(w - kNetSpeedStep, kNetSpeedMin, kNetSpeedMax));
    case NetTextStep::Key:
    case NetTextStep::Nothing:
    case NetTextStep::Skipped:
        break;
    }
    return wpm;
}

std::size_t appendBounded(std::string& queue, std::string_view text, std::size_t limit) {
    if (queue.size() >= limit)
        return 0;
    const std::size_t taken = std::min(text.size(), limit - queue.size());
    queue.append(text.substr(0, taken));
    return taken;
}

} // namespace keyer
