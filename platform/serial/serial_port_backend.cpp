#include "platform/serial/serial_port_backend.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

using namespace settings;

namespace {

// Sets or clears HUPCL in the terminal settings of the open descriptor `fd`, when it differs.
void setHangUpFlag(int fd, bool on) {
    termios t{};
    if (fd < 0 || ::tcgetattr(fd, &t) != 0 || ((t.c_cflag & HUPCL) != 0) == on)
        return;
    if (on)
        t.c_cflag |= HUPCL;
    else
        t.c_cflag &= ~tcflag_t(HUPCL);
    ::tcsetattr(fd, TCSANOW, &t);
}

// Clears DTR and/or RTS of the open descriptor `fd` in one call.
void clearLines(int fd, bool dtr, bool rts) {
    int bits = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    if (fd >= 0 && bits)
        ::ioctl(fd, TIOCMBIC, &bits);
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

SerialPortBackend::SerialPortBackend() {
    m_lineWatch.setInterval(kLineWatch);
    m_lineWatch.callOnTimeout([this] { restoreLines(); });
    // The guard moved the lines (it put them at rest while the program was stopped): that is
    // where they are to be, until the program drives them again.
    m_guard.setOnLinesMoved([this] { takeLinesAsTheyAre(); });
}

bool SerialPortBackend::open(const SerialSettings& s) {
    close();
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
    // Never hardware flow control, whatever is stored: the keyer drives DTR and RTS (the keying
    // and PTT lines), and the port's flow control would take RTS from it. No data is ever sent,
    // so flow control has nothing else to do.
    m_port.setFlowControl((s.xonXoffIn || s.xonXoffOut) ? QSerialPort::SoftwareControl
                                                        : QSerialPort::NoFlowControl);
    // Opened for writing only: the program never receives data. A port open for reading watches
    // its device for data; once the device is gone (a USB adapter pulled out) that watch fires
    // without end and keeps the event loop busy, and data a radio sends would pile up unread.
    // The device is touched only through this open, which is exclusive: a port that another
    // program holds is left as it is, lines and terminal settings alike.
    if (!m_port.open(QIODevice::WriteOnly))
        return false;
    const int fd = static_cast<int>(m_port.handle());
    // The system raises DTR and RTS at the open, which is key down where key down is the line
    // asserted: the guarded lines go down first thing, before the guard is forked.
    if (m_keyDownAsserted)
        clearLines(fd, m_dtrAtEnd, m_rtsAtEnd);
    // Nobody else's open while the port is ours (QSerialPort asks for this as well; root is not
    // refused).
    ::ioctl(fd, TIOCEXCL);
    takeLinesAsTheyAre();
    if (QCoreApplication::instance())
        m_lineWatch.start();
    keepHangUpFlagFor(fd);
    // The port is open and keys; that nothing would put its key up should the program end
    // abruptly is told at once, with the port's own messages.
    if (!m_guard.start(fd) && m_guardReport)
        m_guardReport(GuardEvent::NotStarted);
    return true;
}

// Closing a tty with HUPCL set drops DTR and RTS. Where key down is the line cleared that would
// key the transmitter, so the flag is cleared on our own descriptor and the lines stay where they
// rest however the program ends. Where key down is the line asserted, dropping the lines is key
// up: the flag stays set, so that the last close of the port puts the key up even when the guard
// is gone as well (killed together with the program).
void SerialPortBackend::keepHangUpFlagFor(int fd) {
    setHangUpFlag(fd, m_keyDownAsserted);
}

void SerialPortBackend::setLinesAtEnd(bool dtr, bool rts, bool keyDownAsserted) {
    m_dtrAtEnd = dtr;
    m_rtsAtEnd = rts;
    m_keyDownAsserted = keyDownAsserted;
    m_guard.setLines(dtr, rts, keyDownAsserted, keyDownAsserted);
    if (m_port.isOpen())
        keepHangUpFlagFor(static_cast<int>(m_port.handle()));
}

void SerialPortBackend::setGuardReport(std::function<void(GuardEvent)> report) {
    m_guardReport = report;
    m_guard.setReport(std::move(report));
}

// The steady clock is CLOCK_MONOTONIC on Linux, which the guard reads too.
void SerialPortBackend::setTailEnd(std::chrono::steady_clock::time_point end) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(end.time_since_epoch());
    m_guard.setTailEnd(end == std::chrono::steady_clock::time_point{} ? 0 : us.count());
}

void SerialPortBackend::close() {
    if (!m_port.isOpen())
        return;
    // The port is closed in order: the guard goes first, touching nothing. QSerialPort restores
    // the terminal settings it found at its open, HUPCL perhaps among them, before it closes; a
    // second descriptor held meanwhile keeps that close from being the last one, and the last
    // one is made with HUPCL as the key-down level wants it (see keepHangUpFlagFor).
    m_lineWatch.stop();
    const int held = ::dup(static_cast<int>(m_port.handle()));
    m_guard.stop();
    m_port.close();
    if (held >= 0) {
        keepHangUpFlagFor(held);
        ::close(held);
    }
}

bool SerialPortBackend::isOpen() const {
    return m_port.isOpen();
}

void SerialPortBackend::setDTR(bool level) {
    setLine(TIOCM_DTR, level);
}

void SerialPortBackend::setRTS(bool level) {
    setLine(TIOCM_RTS, level);
}

// One look at the lines and one switch, whatever they were: every element costs the same. A
// second switch only when the other line has moved.
void SerialPortBackend::setLine(int bit, bool level) {
    if (!m_port.isOpen())
        return;
    const int fd = static_cast<int>(m_port.handle());
    m_wanted = level ? (m_wanted | bit) : (m_wanted & ~bit);
    int now = 0;
    const bool known = ::ioctl(fd, TIOCMGET, &now) == 0;
    ::ioctl(fd, level ? TIOCMBIS : TIOCMBIC, &bit);
    const int other = (TIOCM_DTR | TIOCM_RTS) & ~bit;
    if (known && (now & other) != (m_wanted & other))
        restoreLines();
}

void SerialPortBackend::restoreLines() {
    if (!m_port.isOpen())
        return;
    const int fd = static_cast<int>(m_port.handle());
    int now = 0;
    if (::ioctl(fd, TIOCMGET, &now) != 0)
        return; // a device gone: nothing to put back
    const int both = TIOCM_DTR | TIOCM_RTS;
    if ((now & both) == (m_wanted & both))
        return;
    // Moved by the guard and not yet heard of: they rest where it put them.
    if (LineGuard::linesMovedUnheard())
        return;
    int set = m_wanted & both & ~now;
    int clear = now & both & ~m_wanted;
    if (set)
        ::ioctl(fd, TIOCMBIS, &set);
    if (clear)
        ::ioctl(fd, TIOCMBIC, &clear);
}

int SerialPortBackend::lineLevels() const {
    int now = 0;
    if (!m_port.isOpen() || ::ioctl(static_cast<int>(m_port.handle()), TIOCMGET, &now) != 0)
        return -1;
    return ((now & TIOCM_DTR) ? kLineDtr : 0) | ((now & TIOCM_RTS) ? kLineRts : 0);
}

int SerialPortBackend::descriptor() const {
    return m_port.isOpen() ? static_cast<int>(m_port.handle()) : -1;
}

void SerialPortBackend::takeLinesAsTheyAre() {
    int now = 0;
    if (m_port.isOpen() && ::ioctl(static_cast<int>(m_port.handle()), TIOCMGET, &now) == 0)
        m_wanted = now & (TIOCM_DTR | TIOCM_RTS);
}

// The lines are looked at in each slice of the wait as well: no events run meanwhile.
void SerialPortBackend::waitUntil(std::chrono::steady_clock::time_point deadline,
                                  const std::function<bool()>& stop) {
    LineBackend::waitUntil(deadline, [this, &stop] {
        restoreLines();
        return stop && stop();
    });
}

} // namespace platform
