#include "platform/serial_port_backend.h"

#include <QRegularExpression>

namespace platform {

using namespace settings;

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
    return m_port.open(QIODevice::ReadWrite);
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
