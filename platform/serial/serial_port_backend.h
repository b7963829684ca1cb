#pragma once

#include "platform/serial/line_backend.h"
#include "platform/serial/line_guard.h"

#include <QSerialPort>
#include <QTimer>

namespace platform {

// Device path of a port name: "COMn" is /dev/ttyS<n-1>; any other name is a device name
// ("ttyUSB0", looked up in /dev) or a path.
QString devicePathForPort(const QString& portName);

// Drives a real serial port through QSerialPort, opened exclusively (TIOCEXCL: another open of
// the device is refused, but for root's). Any open of a tty raises DTR and RTS, root's too, and
// another program may drop them: the lines are compared with what was last set, at each line call
// and every kLineWatch while the program waits for events (each slice of a lead or tail wait
// too), and put back where they were set.
class SerialPortBackend : public LineBackend {
public:
    SerialPortBackend();
    static constexpr std::chrono::milliseconds kLineWatch{10};

    bool open(const settings::SerialSettings& settings) override;
    void close() override;
    bool isOpen() const override;
    void setDTR(bool level) override;
    void setRTS(bool level) override;
    void setLinesAtEnd(bool dtr, bool rts, bool keyDownAsserted) override;
    void setGuardReport(std::function<void(GuardEvent)> report) override;
    void setTailEnd(std::chrono::steady_clock::time_point end) override;
    int lineLevels() const override;
    // The open port's descriptor, for reading its status lines (the paddle); -1 when closed.
    int descriptor() const override;
    void waitUntil(std::chrono::steady_clock::time_point deadline,
                   const std::function<bool()>& stop) override;

private:
    void keepHangUpFlagFor(int fd);
    // Sets `bit` (TIOCM_DTR or TIOCM_RTS) to `level`, and puts the other line back where it was
    // set should it have moved.
    void setLine(int bit, bool level);
    // Puts back the lines found away from where they were set, unless the guard moved them.
    void restoreLines();
    // What was set is what the lines are now (at the open; after the guard moved them).
    void takeLinesAsTheyAre();

    QSerialPort m_port;
    LineGuard m_guard; // puts the lines at key up should the program end without closing
    std::function<void(GuardEvent)> m_guardReport;
    // What the guard was last told: its lines and whether key down is the line asserted.
    bool m_dtrAtEnd = false;
    bool m_rtsAtEnd = false;
    bool m_keyDownAsserted = false;
    int m_wanted = 0; // TIOCM_DTR and TIOCM_RTS as last set
    QTimer m_lineWatch;
};

} // namespace platform
