#pragma once

#include "keyer/timing.h"
#include "platform/serial/keying_lines.h"

#include <QString>

#include <string>

// A program that keys through vuzAZ from outside it: a logger over the keying daemon's UDP
// protocol, and other host protocols beside it. The window keeps a list of them and speaks to
// each through this; each keys its text one character at a time through the window's send
// procedure, so the operator's commands nest between two characters of a host's text.
class HostKeyer {
public:
    virtual ~HostKeyer() = default;

    // What the screen reader calls the text of this host ("logger text").
    virtual QString textName() const = 0;

    // Asked between two elements of one of this host's characters: whether an abort of its
    // text waits to be handled (the character then stops after the unit under way).
    virtual bool abortWaiting() = 0;
    // Keying is allowed again (a calibration or a hold has ended): the text that waited goes on.
    virtual void resume() = 0;
    // The operator's stop or the guard's release: the queued text is dropped (the host is told
    // as its protocol says) and a tune of this host ends.
    virtual void abort() = 0;
    // Whether text of this host waits to be keyed.
    virtual bool textWaiting() const = 0;
    // The operator's paddle keys (true, before its first element) and has ended its send
    // (false). Its text was dropped by abort() already; a protocol that reports the paddle's
    // break-in to its host says so here. Nothing by default: the UDP protocol has no such report.
    virtual void breakIn(bool /*on*/) {}
    // A character the operator's paddle keyed, as read back from its elements (a space between
    // words), for a protocol that echoes it to its host. Nothing by default.
    virtual void paddleKeyed(char /*c*/) {}

    // A tune of this host: whether it holds the key down now; its end (key up); TUNE from the
    // window taking over (the host's hold ends under the operator's).
    virtual bool tuneHeld() const = 0;
    virtual void endTune() = 0;
    virtual void handTuneOver() = 0;

    // Who this host is to the port's lines (its sends' and tunes' lead and tail, its holds): the
    // owner it registered there.
    virtual platform::LineOwner lineOwner() const = 0;

    // The end: nothing more is heard from the host, its text is dropped, its holds end.
    virtual void stop() = 0;

    // The shaping of this host's characters, given the operator's: a host may set its own
    // weight, or key standard spacing whatever the operator's own sends use.
    virtual keyer::TimingSettings timing(const keyer::TimingSettings& operators) const = 0;
    // The elements of one of this host's characters (a host may key signs that the keyboard
    // line does not).
    virtual std::string elements(unsigned char code) const = 0;
};
