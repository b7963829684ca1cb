#include "platform/serial_port_backend.h"

#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

using namespace settings;

namespace {

// Clears HUPCL in the terminal settings of the open descriptor `fd`, when it is set.
void clearHangUpFlag(int fd) {
    termios t{};
    if (fd >= 0 && ::tcgetattr(fd, &t) == 0 && (t.c_cflag & HUPCL)) {
        t.c_cflag &= ~tcflag_t(HUPCL);
        ::tcsetattr(fd, TCSANOW, &t);
    }
}

} // namespace

QString devicePathForPort(const QString& portName) {
    static const QRegularExpression com(QStringLiteral("^COM([1-9][0-9]*)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(portName);
    if (m.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toInt() - 1);
    if (portName.startsWith(QLatin1Char('/')))
        return portName;
    return QStringLiteral("/dev/") + portName;
}

bool SerialPortBackend::open(const SerialSettings& s) {
    if (m_port.isOpen())
        m_port.close();
    m_port.setPortName(devicePathForPort(s.port));
    m_port.setBaudRate(s.bitsPerSecond());
    static const QSerialPort::DataBits dataBits[] = {QSerialPort::Data5, QSerialPort::Data6,
                                                     QSerialPort::Data7, QSerialPort::Data8};
    m_port.setDataBits(dataBits[static_cast<int>(s.dataBits)]);
    static const QSerialPort::Parity parity[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                 QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                 QSerialPort::SpaceParity};
    m_port.setParity(parity[static_cast<int>(s.parity)]);
    static const QSerialPort::StopBits stopBits[] = {
        QSerialPort::OneStop, QSerialPort::OneAndHalfStop, QSerialPort::TwoStop};
    m_port.setStopBits(stopBits[static_cast<int>(s.stopBits)]);
    // RTS in handshake mode belongs to the port's hardware flow control, not to the keyer.
    if (s.controlRTS == RtsControl::Handshake || s.outCTSFlow)
        m_port.setFlowControl(QSerialPort::HardwareControl);
    else if (s.xonXoffIn || s.xonXoffOut)
        m_port.setFlowControl(QSerialPort::SoftwareControl);
    else
        m_port.setFlowControl(QSerialPort::NoFlowControl);
    clearHangUpOnClose(devicePathForPort(s.port));
    // Opened for writing only: the program never receives data. A port open for reading watches
    // its device for data; once the device is gone (a USB adapter pulled out) that watch fires
    // without end and keeps the event loop busy, and data a radio sends would pile up unread.
    if (!m_port.open(QIODevice::WriteOnly))
        return false;
    // Opening applies the port's own terminal settings, which set HUPCL again: clear it on the
    // open port too.
    clearHangUpFlag(static_cast<int>(m_port.handle()));
    return true;
}

void clearHangUpOnClose(const QString& devicePath) {
    // Closing a tty with HUPCL set (the default) drops DTR and RTS, which is key down for this
    // program: a transmitter keyed from the moment the program ends (or crashes). HUPCL is
    // cleared before the port is opened for keying, so that the terminal settings the port
    // keeps, and restores when it closes, let the lines stay at their resting level (key up).
    // The kernel keeps the setting for the device after the last close.
    const int fd =
        ::open(QFile::encodeName(devicePath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return; // a missing or busy port: the open that follows reports it
    clearHangUpFlag(fd);
    ::close(fd);
}

void SerialPortBackend::close() {
    if (m_port.isOpen())
        m_port.close();
}

bool SerialPortBackend::isOpen() const {
    return m_port.isOpen();
}

void SerialPortBackend::setDTR(bool level) {
    if (m_port.isOpen())
        m_port.setDataTerminalReady(level);
}

void SerialPortBackend::setRTS(bool level) {
    if (m_port.isOpen() && m_port.flowControl() != QSerialPort::HardwareControl)
        m_port.setRequestToSend(level);
}

} // namespace platform
