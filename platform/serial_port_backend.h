#pragma once

#include "platform/line_backend.h"

#include <QSerialPort>

namespace platform {

// Device path of a port name: "COMn" is /dev/ttyS<n-1>; any other name is a device name
// ("ttyUSB0", looked up in /dev) or a path.
QString devicePathForPort(const QString& portName);

// Clears HUPCL in the terminal settings of the device, so that closing it leaves DTR and RTS as
// they are. Does nothing when the device cannot be opened.
void clearHangUpOnClose(const QString& devicePath);

// Drives a real serial port through QSerialPort.
class SerialPortBackend : public LineBackend {
public:
    bool open(const settings::SerialSettings& settings) override;
    void close() override;
    bool isOpen() const override;
    void setDTR(bool level) override;
    void setRTS(bool level) override;

private:
    QSerialPort m_port;
};

} // namespace platform
