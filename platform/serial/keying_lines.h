#pragma once

#include "keyer/character_keyer.h"
#include "platform/serial/line_backend.h"
#include "settings/keying_interface_settings.h"

#include <QObject>

#include <chrono>
#include <functional>

namespace platform {

// Who holds a line down beyond a character: the operator's TUNE, a tune asked for over the
// network, and a logger that puts PTT on (ESC a1) until it puts it off.
enum class LineOwner { OperatorTune, NetworkTune, LoggerPtt };

// The two lines of the keying interface and everything that holds them. This is the one place
// that sets DTR and RTS: it holds the keying line, the PTT line and the polarity once each, and
// every hold with its owner. Everyone else speaks of key down / key up, PTT on / off and hold /
// release.
//
// Both lines rest at key up / PTT off, at the polarity's level, whatever is chosen: the line that
// neither keys nor switches PTT is the other half of a two-line interface that may be wired all
// the same. The guard is told once: both lines, at that level.
//
// PTT leads the first element by the lead and goes off the tail after the last key-up of a send
// or of a tune (an amplifier's relay must not open while the carrier decays); a send within the
// tail finds PTT on and waits no new lead, one after the tail's end always waits a new lead. A
// tune holds PTT on, waits the lead, then holds the key down; its release puts the key up, then
// PTT off after the tail. The lead and the tail are waits outside the elements: the lead a wait
// of the backend's to a deadline on the steady clock, the tail a single-shot timer of the message
// loop (see LineBackend). The guard is told when a tail alone holds PTT and when it ends, so that
// PTT goes off then even when the program is stopped.
class KeyingLines : public keyer::LineSwitch {
public:
    explicit KeyingLines(LineBackend& backend);
    ~KeyingLines() override;
    KeyingLines(const KeyingLines&) = delete;
    KeyingLines& operator=(const KeyingLines&) = delete;

    // What is chosen. Every change leaves both lines where they rest or are held.
    void setKeyingLine(keyer::KeyLine line);
    keyer::KeyLine keyingLine() const { return m_keyingLine; }
    // The PTT line chosen; in force unless it is the keying line (then there is none).
    void setPttLine(keyer::KeyLine line);
    keyer::KeyLine pttLine() const {
        return m_pttChosen == m_keyingLine ? keyer::KeyLine::None : m_pttChosen;
    }
    // Changing the polarity ends every hold at the old level, then both lines go to the new rest.
    void setKeyDownLevel(settings::KeyDownLevel level);
    settings::KeyDownLevel keyDownLevel() const { return m_keyDownLevel; }
    // The level of a line (true: set) that keys down or puts PTT on (`active`), or rests.
    bool levelFor(bool active) const {
        return active == (m_keyDownLevel == settings::KeyDownLevel::Asserted);
    }
    void setPttTimes(std::chrono::milliseconds lead, std::chrono::milliseconds tail);
    // The lead a logger asked for (ESC d): network sends and tunes wait the longer of it and the
    // operator's own lead, so that a logger can lengthen the lead but never shorten it.
    void setNetworkLead(std::chrono::milliseconds lead) { m_networkLead = lead; }
    std::chrono::milliseconds lead(bool network) const {
        return network ? std::max(m_lead, m_networkLead) : m_lead;
    }
    std::chrono::milliseconds tail() const { return m_tail; }

    // The port has opened: holds are forgotten and both lines go to rest, DTR first.
    void opened();
    // Both lines to rest now (key up, PTT off), holds and sends ended.
    void releaseAll();

    // The keyer's call for one symbol: key down or key up on `line`, one backend call each,
    // also when the level does not change. A line that a tune holds down stays down: the element
    // is keyed on the held line and the hold goes on.
    void setKey(keyer::KeyLine line, bool down) override;

    // A send's first character: PTT on (when there is a PTT line) and the rest of the lead
    // waited, a pending tail called off. Returns false when `stop` ended the wait early.
    bool beginSend(bool network, const std::function<bool()>& stop = {});
    // The keyer has put the key up for the last time in a character: a tail counts from here.
    // The guard is told where that tail would end, so that PTT goes off then should the program
    // be stopped before the next character (its closing units are keyed after this).
    void lastKeyUp();
    // A send has keyed its last character: PTT goes off the tail after its last key-up (at
    // once when that is past), unless something else holds it or another send begins first.
    void endSend();

    // A tune by `owner` (OperatorTune or NetworkTune) on `line`: PTT on, the lead, key down. A
    // second hold of the same owner releases the first.
    void holdKey(LineOwner owner, keyer::KeyLine line, bool network = false,
                 const std::function<bool()>& stop = {});
    // A logger's PTT on (ESC a1): PTT on until released.
    void holdPtt(LineOwner owner);
    // Ends the hold of `owner`: its key up, then PTT off when nothing else holds it: after the
    // tail for a tune, at once for a logger's PTT (ESC a0 is the logger's own PTT off; a send's
    // or a tune's tail still running goes on).
    void release(LineOwner owner);
    // An ordered end (Exit, the close button, an end signal): PTT stays on until the tail after
    // the last key-up is over, waited here outside every element and at most the tail; the
    // caller then ends every hold (releaseAll). Nothing is waited when PTT is off.
    void waitTail();
    // When the tail running ends (a default time point: none runs).
    std::chrono::steady_clock::time_point tailEnd() const { return m_tailEnd; }
    bool holds(LineOwner owner) const;
    keyer::KeyLine heldLine(LineOwner owner) const;
    bool anyTuneHold() const;
    // Whether PTT is on (there is a PTT line and something holds it on).
    bool pttOn() const { return m_pttActive; }

    // Whether a hold has ended since the last call, and not long ago (kGapWithin): the next
    // element keeps a character's gap. Longer ago, the time since has made the gap already.
    static constexpr std::chrono::seconds kGapWithin{2};
    bool takeGapDue() {
        return std::exchange(m_gapDue, false) &&
               std::chrono::steady_clock::now() - m_releasedAt < kGapWithin;
    }

    // The port has closed: the key is up as far as anyone listening is concerned.
    void closed();

    // Told at every change between key down and key up on a line: the keyer's elements, a tune's
    // hold and release, and the end of a hold by a port change or a close. The sidetone follows
    // it. Called from inside the keying loop: it must return at once.
    void setKeyListener(std::function<void(bool down)> listener) {
        m_keyListener = std::move(listener);
    }
    bool keyIsDown() const { return m_keyerDown || anyTuneHold(); }

    // Transmit off: both lines stay at rest (key up, PTT off) whatever is keyed, held or put on;
    // the key listener is told as usual, and the lead and tail are waited as usual. Switching it
    // either way puts each line where it belongs now.
    void setTransmitOff(bool off);
    bool transmitOff() const { return m_transmitOff; }

    // Told after every change of a hold or of PTT (for captions and the status bar).
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

private:
    void drive(keyer::KeyLine line, bool active);
    // Whether `line` is wanted at key down / PTT on now.
    bool activeNow(keyer::KeyLine line) const;
    // Tells the key listener when the key has gone down or up since it was last told.
    void tellKey();
    bool tuneHolds(keyer::KeyLine line) const;
    bool pttWanted() const;
    // Puts PTT where the holds and sends want it; returns true when it went on just now.
    bool updatePtt();
    void waitLead(bool network, const std::function<bool()>& stop, bool* stopped);
    void updateGuard();
    void changed();
    // The tail from the last key-up: PTT off at its end unless something else holds it.
    void startTail();
    // A tail whose end is past but has not run (the program was stopped, or its timer is late):
    // it ends here before anything puts PTT on again. Where the guard put PTT off at a tail's end
    // (the line is found at rest), PTT is off: it goes on again with its lead.
    void endOverdueTail();
    // Tells the backend's guard when the tail that alone holds PTT ends, or that none does.
    void tellTail();
    // Ends the hold of `owner`; `withTail`: PTT off after a tail rather than at once.
    void releaseHold(LineOwner owner, bool withTail);
    // Both lines at rest with no hold or send: `change` runs in between (a new line or level).
    void restAround(const std::function<void()>& change);

    LineBackend& m_backend;
    QObject m_context; // the tail's timer goes with this object
    keyer::KeyLine m_keyingLine = keyer::KeyLine::None;
    keyer::KeyLine m_pttChosen = keyer::KeyLine::None;
    settings::KeyDownLevel m_keyDownLevel = settings::KeyDownLevel::Cleared;
    std::chrono::milliseconds m_lead{0};
    std::chrono::milliseconds m_tail{0};
    std::chrono::milliseconds m_networkLead{0};

    keyer::KeyLine m_operatorTune = keyer::KeyLine::None;
    keyer::KeyLine m_networkTune = keyer::KeyLine::None;
    bool m_loggerPtt = false;
    bool m_sendPtt = false;

    bool m_pttActive = false;                          // the PTT line is on
    keyer::KeyLine m_pttDriven = keyer::KeyLine::None; // the line that was put on
    std::chrono::steady_clock::time_point m_pttSince;
    std::chrono::milliseconds m_leadWaited{0}; // the longest lead waited since PTT went on
    std::chrono::steady_clock::time_point m_lastKeyUp;
    unsigned m_tailGeneration = 0; // a tail that fires with another number was called off
    std::chrono::steady_clock::time_point m_tailEnd;  // of the tail running, or none
    std::chrono::steady_clock::time_point m_toldTail; // what the guard was last told
    bool m_gapDue = false;
    std::chrono::steady_clock::time_point m_releasedAt;
    std::function<void()> m_onChange;

    bool m_transmitOff = false;
    bool m_keyerDown = false; // the keyer's last setKey on a line
    keyer::KeyLine m_keyerLine = keyer::KeyLine::None;
    bool m_toldDown = false;
    std::function<void(bool)> m_keyListener;
};

} // namespace platform
