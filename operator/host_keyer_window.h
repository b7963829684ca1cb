#pragma once

#include <functional>

class HostKeyer;
namespace platform {
class KeyingLines;
}

// What a host keyer asks of the operator window. The window implements it once for every host
// protocol: each host's text is keyed one character at a time through the window's send
// procedure, and its tunes and PTT are held by the window's lines.
class HostKeyerWindow {
public:
    virtual ~HostKeyerWindow() = default;

    // A text request of `host` begins: the keyboard line is cleared, as a message send clears it.
    virtual void hostTextStarts(HostKeyer& host) = 0;
    // The characters keyed between these two calls are one send of `host`, said to the operator
    // and measured for the keyed speed.
    virtual void hostSendBegins(HostKeyer& host) = 0;
    virtual void hostSendEnds(HostKeyer& host) = 0;
    // Keys one character of `host` through the keyboard line, shaped by the host (its timing
    // and elements), then lets pending events run. `atLastKeyUp`, when set, runs at the
    // character's last key-up.
    virtual void keyHostCharacter(HostKeyer& host, char c, std::function<void()> atLastKeyUp) = 0;

    // The speed box: its value, and a new value (clamped by the box; the speed model follows).
    virtual int hostSpeed() const = 0;
    virtual void setHostSpeed(int wpm) = 0;
    // False while the keyer's own calibration runs or a tune holds the key: a host's text and
    // speed requests wait for its end (HostKeyer::resume()), a host's tune is refused under a
    // calibration, so nothing touches the measured run and no text ends a hold.
    virtual bool hostMayKey() const = 0;
    // The lines that a host's tune and PTT hold, and whose keying line a tune keys.
    virtual platform::KeyingLines& hostLines() = 0;
    // Whether TUNE from the window holds the key down: that hold is the operator's, and a host's
    // tune neither starts nor ends it.
    virtual bool operatorTuning() const = 0;
    // The sidetone's pitch (Hz, 0 silences it) and volume (percent) for this run, as a host asks.
    virtual void setHostSidetonePitch(int hz) = 0;
    virtual void setHostSidetoneVolume(int percent) = 0;
};
