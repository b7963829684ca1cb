#pragma once

#include "platform/serial/line_backend.h"
#include "platform/serial/line_guard.h"

#include <QSerialPort>

namespace platform {

// Device path of a port name: "COMn" is /dev/ttyS<n-1>; any other name is a device name
// ("ttyUSB0", looked up in /dev) or a path.
QString devicePathForPort(const QString& portName);

// Drives a real serial port through QSerialPort.
class SerialPortBackend : public LineBackend {
public:
    bool open(const settings::SerialSettings& settings) override;
    void close() override;
    bool isOpen() const override;
    void setDTR(bool level) override;
    void setRTS(bool level) override;
    void setLinesAtEnd(bool dtr, bool rts, bool keyDownAsserted) override;
    void setGuardReport(std::function<void(GuardEvent)> report) override;
    void setTailEnd(std::chrono::steady_clock::time_point end) override;

private:
    void keepHangUpFlagFor(int fd);

    QSerialPort m_port;
    LineGuard m_guard; // puts the lines at key up should the program end without closing
    std::function<void(GuardEvent)> m_guardReport;
    // What the guard was last told: its lines and whether key down is the line asserted.
    bool m_dtrAtEnd = false;
    bool m_rtsAtEnd = false;
    bool m_keyDownAsserted = false;
};

} // namespace platform
