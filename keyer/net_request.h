#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace keyer {

// Requests that programs on the same computer send to the keyer over UDP, in the protocol of the
// Linux keying daemon: a datagram of plain text is text to key; a datagram that starts with ESC
// (decimal 27) is a request. Texts are 8-bit bytes (Latin-1).

// Bytes of one datagram that are read; the rest of a longer datagram is dropped.
constexpr std::size_t kNetDatagramLimit = 4096;
// Bytes of network text that may wait to be keyed; text beyond this is dropped.
constexpr std::size_t kNetQueueLimit = 65536;
// Speed range of the speed box, and the step of one "+" or "-" in a text.
constexpr int kNetSpeedMin = 5;
constexpr int kNetSpeedMax = 70;
constexpr int kNetSpeedStep = 2;
// Longest tune hold in seconds.
constexpr int kNetTuneMaxSeconds = 10;
// Longest PTT lead a logger may ask for (ESC d), in milliseconds, as the daemon clips it.
constexpr int kNetPttLeadMaxMs = 50;
// The daemon's ranges of the sidetone's pitch (Hz) and volume (percent).
constexpr int kNetPitchMax = 4000;
constexpr int kNetVolumeMax = 100;
// The daemon's range of the weight (ESC 7): -50..50, 0 is even weight.
constexpr int kNetWeightMax = 50;

enum class NetRequestKind {
    Text,    // text: the text, upper-cased; echo: for a caret text, what to answer
    Speed,   // value: the speed in wpm, within kNetSpeedMin..kNetSpeedMax
    Abort,   // abort: queued text dropped, a tune ended; answers waiting are answered "break"
    Reset,   // reset: as an abort, but answers waiting are dropped without a word
    Tune,    // value: seconds, 0..kNetTuneMaxSeconds
    Reply,   // text: what to answer (after "h") when the next text has been keyed
    Ptt,     // value: 1 PTT on and held, 0 PTT off (ESC a)
    PttLead, // value: the PTT lead for network sends in ms, 0..kNetPttLeadMaxMs (ESC d)
    Ignored, // everything else: accepted and ignored
    Pitch,   // value: the sidetone's pitch in Hz, 0..kNetPitchMax (0 silences the sidetone)
    Volume,  // value: the sidetone's volume in percent, 0..kNetVolumeMax
    Weight,  // value: the weight as the daemon takes it, -kNetWeightMax..kNetWeightMax (ESC 7)
};

struct NetRequest {
    NetRequestKind kind = NetRequestKind::Ignored;
    std::string text;
    int value = 0;
    // A text ending in "^" (a caret text): the text before the caret as sent, answered with a
    // line end once it has been keyed. Empty for every other request.
    std::string echo;
    bool operator==(const NetRequest&) const = default;
};

// The request one datagram carries. It ends at the first NUL byte; trailing CR and LF are dropped
// then. A text that is empty then is ignored. A text with a caret ("^") ends at its first caret,
// as the daemon reads it ("FUN^JOY^" keys "FUN"); what stands before it is keyed and answered
// (echo), and a caret with nothing before it is ignored. ESC 2 takes a decimal speed within the
// speed box's range, else it is ignored; ESC c takes a decimal number of seconds within 0..10, else
// it is ignored (as the daemon refuses a longer tune); ESC 4 aborts and ESC 0 resets, whatever
// follows them; ESC h answers with the rest; ESC a takes 0 or 1 (PTT off or on); ESC d takes a
// decimal number of milliseconds, clipped to 50 (a negative or malformed one is ignored, as the
// daemon ignores it); ESC 3 takes a decimal pitch within 0..4000 and ESC g a decimal volume within
// 0..100, ESC 7 a signed decimal weight within -50..50, else they are ignored; any other ESC
// request is ignored.
NetRequest parseNetRequest(std::string_view datagram);

// What one character of queued network text does when its turn comes.
enum class NetTextStep {
    Key,     // keyed by its host-text element string (keyer/host_characters.h)
    Faster,  // "+": the speed rises by kNetSpeedStep from here on
    Slower,  // "-": the speed falls by kNetSpeedStep from here on
    Nothing, // "~": keys nothing
    Skipped, // a byte no element string covers (control bytes, 128 up, "#"): keys nothing,
             // as the daemon skips it, rather than a word space
};
NetTextStep netTextStep(char c);

// The speed after a Faster or Slower step, clamped into kNetSpeedMin..kNetSpeedMax; other steps
// leave `wpm` as it is.
int steppedSpeed(int wpm, NetTextStep step);

// Appends as much of `text` to `queue` as fits below `limit` bytes; returns how many bytes were
// appended. A queue already at or past the limit takes nothing.
std::size_t appendBounded(std::string& queue, std::string_view text, std::size_t limit);

} // namespace keyer
