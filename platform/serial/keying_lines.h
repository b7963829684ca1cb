#pragma once

#include "keyer/character_keyer.h"
#include "platform/serial/line_backend.h"
#include "settings/keying_interface_settings.h"

#include <QObject>

#include <QString>

#include <chrono>
#include <functional>
#include <vector>

namespace platform {

// Who keys or holds a line: the operator (KeyingLines::kOperator, whose hold is TUNE) or a host
// keyer that has registered itself (KeyingLines::addOwner). A number into KeyingLines' table.
enum class LineOwner : int {};

// The two lines of the keying interface and everything that holds them. This is the one place
// that sets DTR and RTS: it holds the keying line, the PTT line and the polarity once each, and
// every hold with its owner. Everyone else speaks of key down / key up, PTT on / off and hold /
// release.
//
// Both lines rest at key up / PTT off, at the polarity's level, whatever is chosen: the line that
// neither keys nor switches PTT is the other half of a two-line interface that may be wired all
// the same. So the guard is told where both lines go at the end (at that level) only when that can
// change: when this is made, at every open and at every polarity change.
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
    keyer::KeyLine pttLineChosen() const { return m_pttChosen; }
    // A line held asserted as a paddle's supply (None: none), with transmit off too. It is in
    // force only while it is neither the keying line nor the PTT line.
    void setSupplyLine(keyer::KeyLine line);
    keyer::KeyLine supplyLine() const {
        return m_supplyChosen == m_keyingLine || m_supplyChosen == pttLine() ? keyer::KeyLine::None
                                                                             : m_supplyChosen;
    }
    // Changing the polarity ends every hold at the old level, then both lines go to the new rest.
    void setKeyDownLevel(settings::KeyDownLevel level);
    settings::KeyDownLevel keyDownLevel() const { return m_keyDownLevel; }
    // The operator's own lead and tail.
    void setPttTimes(std::chrono::milliseconds lead, std::chrono::milliseconds tail);

    // The owners. The operator is always there; a host keyer registers itself, under a name for
    // the status texts, and its holds end when it is removed (a tune with its tail).
    static constexpr LineOwner kOperator{0};
    LineOwner addOwner(const QString& name);
    void removeOwner(LineOwner owner);
    QString ownerName(LineOwner owner) const;
    // A host's own lead and tail (ESC d for a logger's lead; zero: none of its own). In force for
    // its sends and tunes is the longer of its own and the operator's, so that a host can
    // lengthen the operator's lead or tail but never shorten it.
    void setOwnerLead(LineOwner owner, std::chrono::milliseconds lead);
    void setOwnerTail(LineOwner owner, std::chrono::milliseconds tail);
    std::chrono::milliseconds lead(LineOwner owner = kOperator) const;
    std::chrono::milliseconds tail(LineOwner owner = kOperator) const;

    // The port has opened: holds are forgotten and both lines go to rest, DTR first.
    void opened();
    // Both lines to rest now (key up, PTT off), holds and sends ended.
    void releaseAll();

    // The keyer's call for one symbol: key down or key up on `line`, one backend call each,
    // also when the level does not change. A line that a tune holds down stays down: the element
    // is keyed on the held line and the hold goes on.
    void setKey(keyer::KeyLine line, bool down) override;

    // A send's first character, by `sender`: PTT on (when there is a PTT line) and the rest of
    // the sender's lead waited, a pending tail called off. The tail after the send is the
    // sender's. Returns false when `stop` ended the wait early.
    bool beginSend(LineOwner sender, const std::function<bool()>& stop = {});
    // The keyer has put the key up for the last time in a character: a tail counts from here.
    // The guard is told where that tail would end, so that PTT goes off then should the program
    // be stopped before the next character (its closing units are keyed after this).
    void lastKeyUp();
    // A send has keyed its last character: PTT goes off the tail after its last key-up (at
    // once when that is past), unless something else holds it or another send begins first.
    void endSend();

    // A tune by `owner` on `line`: PTT on, the owner's lead, key down. A second tune of the same
    // owner on another line releases the first.
    void holdKey(LineOwner owner, keyer::KeyLine line, const std::function<bool()>& stop = {});
    // PTT on by `owner` (a logger's ESC a1) until released.
    void holdPtt(LineOwner owner);
    // Ends the tune of `owner`: its key up, then PTT off the owner's tail later when nothing else
    // holds it.
    void releaseTune(LineOwner owner);
    // Ends the PTT hold of `owner` (a logger's ESC a0): PTT off at once when nothing else holds
    // it; the owner's tune, and a send's or a tune's tail still running, go on.
    void releasePtt(LineOwner owner);
    // An ordered end (Exit, the close button, an end signal): PTT stays on until the tail after
    // the last key-up is over, waited here outside every element and at most the tail; the
    // caller then ends every hold (releaseAll). Nothing is waited when PTT is off.
    void waitTail();
    // When the tail running ends (a default time point: none runs).
    std::chrono::steady_clock::time_point tailEnd() const { return m_tailEnd; }
    // Whether `owner` holds anything: a tune or PTT.
    bool holds(LineOwner owner) const {
        return heldLine(owner) != keyer::KeyLine::None || holdsPtt(owner);
    }
    // The line the tune of `owner` holds down (None: no tune).
    keyer::KeyLine heldLine(LineOwner owner) const;
    bool holdsPtt(LineOwner owner) const;
    bool anyTuneHold() const;
    bool anyPttHold() const;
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

    // Transmit off: both lines stay at rest (key up, PTT off) whatever is keyed or put on; the
    // key listener is told as usual, and the lead and tail are waited as usual. Switching it
    // either way first ends every tune (told as any release), so that the switch itself never
    // keys the transmitter nor leaves a tune that is not on the air; then each line goes where
    // it belongs now. A send or a PTT hold goes on.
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
    // The level of a line (true: set) that keys down or puts PTT on (`active`), or rests.
    bool levelFor(bool active) const {
        return active == (m_keyDownLevel == settings::KeyDownLevel::Asserted);
    }
    void waitLead(LineOwner owner, const std::function<bool()>& stop, bool* stopped);
    void updateGuard();
    void changed();
    // The tail from the last key-up: PTT off at its end unless something else holds it.
    void startTail(std::chrono::milliseconds tail);
    // A tail whose end is past but has not run (the program was stopped, or its timer is late):
    // it ends here before anything puts PTT on again. Where the guard put PTT off at a tail's end
    // (the line is found at rest), PTT is off: it goes on again with its lead.
    void endOverdueTail();
    // Tells the backend's guard when the tail that alone holds PTT ends, or that none does.
    void tellTail();
    // Ends the tune of `owner`; `withTail`: PTT off after its tail rather than at once.
    void releaseHold(LineOwner owner, bool withTail);

    struct Owner {
        QString name;
        bool present = false;
        keyer::KeyLine tune = keyer::KeyLine::None; // the line its tune holds down
        bool ptt = false;                           // it holds PTT on
        std::chrono::milliseconds lead{0};          // its own (zero: the operator's)
        std::chrono::milliseconds tail{0};
    };
    Owner* find(LineOwner owner);
    const Owner* find(LineOwner owner) const;
    // Both lines at rest with no hold or send: `change` runs in between (a new line or level).
    void restAround(const std::function<void()>& change);
    // Both lines where the holds, the key and the supply put them.
    void driveBoth();

    LineBackend& m_backend;
    QObject m_context; // the tail's timer goes with this object
    keyer::KeyLine m_keyingLine = keyer::KeyLine::None;
    keyer::KeyLine m_pttChosen = keyer::KeyLine::None;
    keyer::KeyLine m_supplyChosen = keyer::KeyLine::None;
    settings::KeyDownLevel m_keyDownLevel = settings::KeyDownLevel::Cleared;
    std::chrono::milliseconds m_lead{0};
    std::chrono::milliseconds m_tail{0};

    std::vector<Owner> m_owners; // by number, the operator first; a removed owner's number stays
    bool m_sendPtt = false;
    LineOwner m_sender = kOperator;    // whose send holds PTT (its tail follows the send)
    LineOwner m_tailOwner = kOperator; // whose key-up the last tail counts from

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
