#pragma once

#include "keyer/character_keyer.h"
#include "platform/line_backend.h"
#include "settings/serial_settings.h"

#include <memory>

namespace platform {

// The serial port component of the operator window: its settings, opening the port, the DTR and
// RTS lines and their control modes. Only Open reports a failure; everything else on a port that
// is not open does nothing and raises nothing.
class TComPort : public keyer::LineSwitch {
public:
    explicit TComPort(std::unique_ptr<LineBackend> backend);
    ~TComPort() override;

    settings::SerialSettings& settings() { return m_settings; }
    const settings::SerialSettings& settings() const { return m_settings; }

    // The line that keys the transmitter. It rests at key up (set) from the moment the port
    // opens, whatever its control mode would put it at, so that opening never keys.
    void setKeyingLine(keyer::KeyLine line);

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
    void setDTR(bool level) override { SetDTR(level); }
    void setRTS(bool level) override { SetRTS(level); }

    // Changing a control mode applies it to the open port at once (enable: line set, disable:
    // line cleared); setting the mode it already has does nothing. The apply calls put the mode
    // in force on the open port whatever it was. A line the apply calls put at disable is held
    // down (TUNE) until a mode puts it up again or the port is changed.
    void setControlDTR(settings::DtrControl mode);
    void setControlRTS(settings::RtsControl mode);
    void applyControlDTR();
    void applyControlRTS();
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
    keyer::KeyLine m_lineHeld = keyer::KeyLine::None; // by holdKeyDown
};

} // namespace platform
