#include "platform/com_port.h"

namespace platform {

using namespace settings;

TComPort::TComPort(std::unique_ptr<LineBackend> backend) : m_backend(std::move(backend)) {}

TComPort::~TComPort() {
    Close();
}

bool TComPort::Open() {
    if (!m_backend->open(m_settings))
        return false;
    m_heldDTR = m_heldRTS = false;
    m_lineHeld = keyer::KeyLine::None;
    updateGuard();
    // With no keying line chosen yet, both lines rest set: key up whichever line the interface
    // is wired to, until the operator chooses one.
    const bool noLine = m_keyingLine == keyer::KeyLine::None;
    if (m_keyingLine == keyer::KeyLine::DTR || noLine)
        SetDTR(true);
    else
        driveDTR();
    if ((m_keyingLine == keyer::KeyLine::RTS || noLine) &&
        m_settings.controlRTS != RtsControl::Handshake)
        SetRTS(true);
    else
        driveRTS();
    return true;
}

void TComPort::setKeyingLine(keyer::KeyLine line) {
    m_keyingLine = line;
    updateGuard();
}

void TComPort::updateGuard() {
    // The keying line and a line held down by its control mode go to key up should the program
    // end without closing the port. With no keying line both rest set; they stay so.
    const bool noLine = m_keyingLine == keyer::KeyLine::None;
    m_backend->setLinesAtEnd(m_keyingLine == keyer::KeyLine::DTR || noLine || m_heldDTR ||
                                 m_lineHeld == keyer::KeyLine::DTR,
                             m_keyingLine == keyer::KeyLine::RTS || noLine || m_heldRTS ||
                                 m_lineHeld == keyer::KeyLine::RTS);
}

void TComPort::Close() {
    // A closed port keeps the level it had: a held line goes up first.
    releaseHold();
    if (m_backend->isOpen())
        m_backend->close();
}

void TComPort::holdKeyDown(keyer::KeyLine line) {
    if (m_lineHeld != line)
        releaseHold();
    if (line == keyer::KeyLine::None)
        return;
    m_lineHeld = line;
    updateGuard();
    keyer::setLine(line, *this, false);
}

void TComPort::releaseHold(bool keyUp) {
    const keyer::KeyLine held = m_lineHeld;
    if (held == keyer::KeyLine::None)
        return;
    m_lineHeld = keyer::KeyLine::None;
    if (keyUp)
        keyer::keyUp(held, *this);
    updateGuard();
}

void TComPort::applySettings(const SerialSettings& next) {
    const bool reopen = Connected() && next != m_settings;
    SerialSettings wanted = next;
    if (reopen) {
        // A line held down for a tune asked for over the network goes up on the old port.
        releaseHold();
        // A line held down by its control mode is released before its port is closed: a closed
        // port keeps the level it had, and a new port would never release the old one.
        if (m_heldDTR) {
            wanted.controlDTR = DtrControl::Enable;
            SetDTR(true);
        }
        if (m_heldRTS) {
            wanted.controlRTS = RtsControl::Enable;
            SetRTS(true);
        }
        m_heldDTR = m_heldRTS = false;
    }
    m_settings = wanted;
    if (reopen) {
        Close();
        Open();
    }
}

bool TComPort::Connected() const {
    return m_backend->isOpen();
}

void TComPort::SetDTR(bool level) {
    if (m_backend->isOpen())
        m_backend->setDTR(level);
}

void TComPort::SetRTS(bool level) {
    if (m_backend->isOpen())
        m_backend->setRTS(level);
}

void TComPort::setControlDTR(DtrControl mode) {
    if (mode == m_settings.controlDTR)
        return;
    m_settings.controlDTR = mode;
    applyControlDTR();
}

void TComPort::setControlRTS(RtsControl mode) {
    if (mode == m_settings.controlRTS)
        return;
    m_settings.controlRTS = mode;
    applyControlRTS();
}

void TComPort::applyControlDTR() {
    m_heldDTR = m_settings.controlDTR == DtrControl::Disable;
    updateGuard();
    driveDTR();
}

void TComPort::applyControlRTS() {
    m_heldRTS = m_settings.controlRTS == RtsControl::Disable;
    updateGuard();
    driveRTS();
}

void TComPort::driveDTR() {
    // No DTR handshake is offered by the device layer; it holds the line asserted like enable.
    SetDTR(m_settings.controlDTR != DtrControl::Disable);
}

void TComPort::driveRTS() {
    // Only the handshake mode leaves RTS to the port's hardware flow control, which refuses any
    // other RTS change: the other modes (TUNE's disable and enable among them) take the port out
    // of it first, and the handshake mode puts it back.
    if (m_backend->isOpen())
        m_backend->setHardwareFlow(m_settings.controlRTS == RtsControl::Handshake);
    switch (m_settings.controlRTS) {
    case RtsControl::Enable:
        SetRTS(true);
        break;
    case RtsControl::Disable:
    case RtsControl::Toggle: // no data is ever sent, so toggle rests low
        SetRTS(false);
        break;
    case RtsControl::Handshake:
        break; // driven by the port's flow control
    }
}

void TComPort::StoreSettings(const QString& path) const {
    storeSerialSettings(path, m_settings);
}

void TComPort::LoadSettings(const QString& path) {
    loadSerialSettings(path, m_settings);
}

} // namespace platform
