#pragma once

#include "keyer/character_keyer.h"
#include "platform/line_backend.h"
#include "settings/keying_line_settings.h"
#include "settings/serial_settings.h"

#include <memory>

namespace platform {

// The serial port component of the operator window: its settings, opening the port, the DTR and
// RTS lines and their control modes. Only Open reports a failure; everything else on a port that
// is not open does nothing and raises nothing.
//
// The rest of the program speaks of key down and key up; this is the one place that turns them
// into a level of the line, set or cleared, for the key-down level in force, and that tells the
// guard process which level puts the lines at rest.
class TComPort : public keyer::LineSwitch {
public:
    explicit TComPort(std::unique_ptr<LineBackend> backend);
    ~TComPort() override;

    settings::SerialSettings& settings() { return m_settings; }
    const settings::SerialSettings& settings() const { return m_settings; }

    // The line that keys the transmitter. It rests at key up from the moment the port opens,
    // whatever its control mode would put it at, so that opening never keys.
    void setKeyingLine(keyer::KeyLine line);

    // Which level of the line is key down (Cleared unless told). Changing it on an open port puts
    // the keying line (both lines while there is none) at the new key-up level at once; a line
    // held for a network tune goes up first. A TUNE hold is the window's to release beforehand.
    void setKeyDownLevel(settings::KeyDownLevel level);
    settings::KeyDownLevel keyDownLevel() const { return m_keyDownLevel; }
    // The level of the line (true: set) for key down or key up.
    bool levelFor(bool keyDown) const {
        return keyDown == (m_keyDownLevel == settings::KeyDownLevel::Asserted);
    }

    // Key down or key up on `line` (nothing for KeyLine::None): the keyer's one line call.
    void setKey(keyer::KeyLine line, bool down) override;

    // Told at every change between key down and key up: the keyer's elements, a TUNE hold and
    // a network tune, and the end of a hold by a port change or a close. The sidetone follows
    // it. Called from inside the keying loop: it must return at once.
    void setKeyListener(std::function<void(bool down)> listener) {
        m_keyListener = std::move(listener);
    }
    bool keyIsDown() const;

    // Transmit off: both lines stay at key up whatever is keyed or held (the key listener is told
    // as usual). Switching it on puts both lines at key up at once; switching it off puts the
    // lines where their control modes put them, the keying line at key up. Holds are the
    // caller's to end beforehand.
    void setTransmitOff(bool off);
    bool transmitOff() const { return m_transmitOff; }

    // Opens the port named in the settings, with all settings applied and the DTR and RTS lines
    // at the levels of their control modes (the keying line at key up). Returns false when it
    // cannot be opened.
    bool Open();
    void Close();
    bool Connected() const;

    // Puts new basic settings in force together. An open port is closed and opened again with
    // them, on the newly chosen name if there is one (a failed open reports nothing); a closed
    // port stays closed.
    void applySettings(const settings::SerialSettings& next);

    void SetDTR(bool level);
    void SetRTS(bool level);

    // Changing a control mode applies it to the open port at once (enable: line set, disable:
    // line cleared); setting the mode it already has does nothing. The apply calls put the mode
    // in force on the open port whatever it was. A line the apply calls put at its key-down level
    // is held down (TUNE) until a mode puts it up again or the port is changed.
    void setControlDTR(settings::DtrControl mode);
    void setControlRTS(settings::RtsControl mode);
    void applyControlDTR();
    void applyControlRTS();
    // TUNE's hold (`keyDown` true) and release: the control mode of `line` that puts it at key
    // down or key up, applied to the open port at once also when it was already in force.
    void applyKeyMode(keyer::KeyLine line, bool keyDown);
    // Exit's release of a key held down on DTR: the DTR control mode of the key-up level.
    void setControlDTRToKeyUp();
    bool holding() const { return m_heldDTR || m_heldRTS; }

    // A timed tune asked for over the network holds its line at key down through these, so that
    // a port change or a close finds it like TUNE's own hold: a port change releases it on the
    // old port before closing it. Holding another line releases the first.
    void holdKeyDown(keyer::KeyLine line);
    // Puts the held line at key up (or, `keyUp` false, leaves it where it is for a hold that
    // takes over) and forgets the hold. Nothing when there is none.
    void releaseHold(bool keyUp = true);
    keyer::KeyLine heldLine() const { return m_lineHeld; }

    // Store and load the basic settings in the ini file at `path`, section ComPort1. Failures are
    // ignored: the settings in force stay as they are.
    void StoreSettings(const QString& path) const;

    // Where the events of the process that guards the lines go (see GuardEvent).
    void setGuardReport(std::function<void(GuardEvent)> report) {
        m_backend->setGuardReport(std::move(report));
    }
    void LoadSettings(const QString& path);

private:
    // Puts the keying line at key up, or both lines while there is none.
    void putAtRest();
    // The lines of a freshly opened port: the keying line (both while there is none) at key up,
    // the other line at the level of its control mode.
    void settleLines();
    // The level a line is given: `level`, or key up while transmit off is on.
    bool gated(bool level) const { return m_transmitOff ? levelFor(false) : level; }
    // Tells the key listener when the key has gone down or up since it was last told.
    void tellKey();
    // Put a line at the level of its control mode.
    void driveDTR();
    void driveRTS();
    // Tells the backend which lines to put at key up should the program end without a close.
    void updateGuard();

    std::unique_ptr<LineBackend> m_backend;
    bool m_heldDTR = false;
    bool m_heldRTS = false;
    settings::SerialSettings m_settings;
    keyer::KeyLine m_keyingLine = keyer::KeyLine::None;
    settings::KeyDownLevel m_keyDownLevel = settings::KeyDownLevel::Cleared;
    keyer::KeyLine m_lineHeld = keyer::KeyLine::None; // by holdKeyDown
    keyer::KeyLine m_modeHold = keyer::KeyLine::None; // held down by applyKeyMode (TUNE)
    bool m_keyerDown = false;                         // the last setKey on a line
    bool m_toldDown = false;
    bool m_transmitOff = false;
    std::function<void(bool)> m_keyListener;
};

} // namespace platform
