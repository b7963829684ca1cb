#pragma once

#include "keyer/character_keyer.h"
#include "platform/serial/keying_lines.h"
#include "platform/serial/line_backend.h"
#include "settings/keying_interface_settings.h"
#include "settings/serial_settings.h"

#include <memory>

namespace platform {

// The serial port component of the operator window: its settings, opening the port, the DTR and
// RTS lines and their control modes. Only Open reports a failure; everything else on a port that
// is not open does nothing and raises nothing.
//
// The lines themselves belong to its KeyingLines: the rest of the program speaks to that of key
// down and key up, PTT on and off, hold and release.
class TComPort : public keyer::LineSwitch {
public:
    explicit TComPort(std::unique_ptr<LineBackend> backend);
    ~TComPort() override;

    settings::SerialSettings& settings() { return m_settings; }
    const settings::SerialSettings& settings() const { return m_settings; }

    // The owner of the two lines: the only code that sets DTR and RTS (see KeyingLines).
    KeyingLines& lines() { return m_lines; }
    const KeyingLines& lines() const { return m_lines; }
    // The open port's descriptor (its status lines carry a paddle's contacts); -1 when closed.
    int descriptor() const { return m_backend->descriptor(); }

    // The line that keys the transmitter (see KeyingLines::setKeyingLine).
    void setKeyingLine(keyer::KeyLine line) { m_lines.setKeyingLine(line); }
    // Which level of the lines is key down / PTT on (Cleared unless told); see KeyingLines.
    void setKeyDownLevel(settings::KeyDownLevel level) { m_lines.setKeyDownLevel(level); }
    settings::KeyDownLevel keyDownLevel() const { return m_lines.keyDownLevel(); }

    // Key down or key up on `line` (nothing for KeyLine::None): the keyer's one line call.
    void setKey(keyer::KeyLine line, bool down) override { m_lines.setKey(line, down); }

    // Told at every change between key down and key up (see KeyingLines::setKeyListener).
    void setKeyListener(std::function<void(bool down)> listener) {
        m_lines.setKeyListener(std::move(listener));
    }
    bool keyIsDown() const { return m_lines.keyIsDown(); }
    // Transmit off: both lines stay at rest whatever is keyed or held (see KeyingLines).
    void setTransmitOff(bool off) { m_lines.setTransmitOff(off); }
    bool transmitOff() const { return m_lines.transmitOff(); }

    // Opens the port named in the settings, with all settings applied and both lines at rest
    // (key up, PTT off) whatever the stored control modes. The keyer drives DTR and RTS, so the
    // port is never in hardware flow control, whatever flow control is stored. Returns false
    // when it cannot be opened.
    bool Open();
    void Close();
    bool Connected() const;

    // Puts new basic settings in force together. An open port is closed and opened again with
    // them, on the newly chosen name if there is one (a failed open reports nothing); a closed
    // port stays closed. Every hold ends on the old port first.
    void applySettings(const settings::SerialSettings& next);

    // Loads the basic settings from the ini file at `path`, section ComPort1. Failures are
    // ignored: the settings in force stay as they are.
    void LoadSettings(const QString& path);

    // Where the events of the process that guards the lines go (see GuardEvent).
    void setGuardReport(std::function<void(GuardEvent)> report) {
        m_backend->setGuardReport(std::move(report));
    }

private:
    std::unique_ptr<LineBackend> m_backend;
    KeyingLines m_lines;
    settings::SerialSettings m_settings;
};

} // namespace platform
