#include "platform/com_port.h"

namespace platform {

using namespace settings;

TComPort::TComPort(std::unique_ptr<LineBackend> backend) : m_backend(std::move(backend)) {}

TComPort::~TComPort() {
    Close();
}

bool TComPort::Open() {
    // The guard's lines and their rest level first: the backend puts them at rest straight after
    // the device opens, before anything else that takes time.
    m_heldDTR = m_heldRTS = false;
    m_lineHeld = keyer::KeyLine::None;
    updateGuard();
    if (!m_backend->open(m_settings))
        return false;
    settleLines();
    tellKey();
    return true;
}

void TComPort::settleLines() {
    // With no keying line chosen yet, both lines rest at key up whichever line the interface is
    // wired to, until the operator chooses one. The other line follows its control mode.
    const bool noLine = m_keyingLine == keyer::KeyLine::None;
    if (m_keyingLine == keyer::KeyLine::DTR || noLine)
        SetDTR(levelFor(false));
    else
        driveDTR();
    if ((m_keyingLine == keyer::KeyLine::RTS || noLine) &&
        m_settings.controlRTS != RtsControl::Handshake)
        SetRTS(levelFor(false));
    else
        driveRTS();
}

void TComPort::setTransmitOff(bool off) {
    if (off == m_transmitOff)
        return;
    m_transmitOff = off;
    // On: every line to key up (the gate gives each write the key-up level). Off: the lines as a
    // fresh open puts them.
    if (Connected())
        settleLines();
}

bool TComPort::keyIsDown() const {
    return m_keyerDown || m_lineHeld != keyer::KeyLine::None ||
           (m_modeHold == keyer::KeyLine::DTR && m_heldDTR) ||
           (m_modeHold == keyer::KeyLine::RTS && m_heldRTS);
}

void TComPort::tellKey() {
    const bool down = keyIsDown();
    if (down == m_toldDown)
        return;
    m_toldDown = down;
    if (m_keyListener)
        m_keyListener(down);
}

void TComPort::setKeyingLine(keyer::KeyLine line) {
    m_keyingLine = line;
    updateGuard();
}

void TComPort::setKeyDownLevel(KeyDownLevel level) {
    if (level == m_keyDownLevel)
        return;
    // A network tune holds its line at the old key-down level: up first, at the old key-up level.
    releaseHold();
    m_keyDownLevel = level;
    updateGuard();
    putAtRest();
}

void TComPort::putAtRest() {
    const bool noLine = m_keyingLine == keyer::KeyLine::None;
    if (m_keyingLine == keyer::KeyLine::DTR || noLine)
        SetDTR(levelFor(false));
    if ((m_keyingLine == keyer::KeyLine::RTS || noLine) &&
        m_settings.controlRTS != RtsControl::Handshake)
        SetRTS(levelFor(false));
}

void TComPort::setKey(keyer::KeyLine line, bool down) {
    if (line != keyer::KeyLine::None)
        m_keyerDown = down;
    tellKey();
    switch (line) {
    case keyer::KeyLine::DTR:
        SetDTR(levelFor(down));
        break;
    case keyer::KeyLine::RTS:
        SetRTS(levelFor(down));
        break;
    case keyer::KeyLine::None:
        break;
    }
}

void TComPort::updateGuard() {
    // The keying line and a line held down by its control mode go to key up should the program
    // end without closing the port. With no keying line both rest at key up; they stay so.
    const bool noLine = m_keyingLine == keyer::KeyLine::None;
    m_backend->setLinesAtEnd(m_keyingLine == keyer::KeyLine::DTR || noLine || m_heldDTR ||
                                 m_lineHeld == keyer::KeyLine::DTR,
                             m_keyingLine == keyer::KeyLine::RTS || noLine || m_heldRTS ||
                                 m_lineHeld == keyer::KeyLine::RTS,
                             m_keyDownLevel == KeyDownLevel::Asserted);
    // Every hold that begins or ends passes here.
    tellKey();
}

void TComPort::Close() {
    // A closed port keeps the level it had: a held line goes up first.
    releaseHold();
    if (m_backend->isOpen())
        m_backend->close();
    m_keyerDown = false;
    tellKey();
}

void TComPort::holdKeyDown(keyer::KeyLine line) {
    if (m_lineHeld != line)
        releaseHold();
    if (line == keyer::KeyLine::None)
        return;
    m_lineHeld = line;
    updateGuard();
    keyer::keyDown(line, *this);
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
            wanted.controlDTR = levelFor(false) ? DtrControl::Enable : DtrControl::Disable;
            SetDTR(levelFor(false));
        }
        if (m_heldRTS) {
            wanted.controlRTS = levelFor(false) ? RtsControl::Enable : RtsControl::Disable;
            SetRTS(levelFor(false));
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

// The one place where a level reaches the port: transmit off holds both lines at key up here.
void TComPort::SetDTR(bool level) {
    if (m_backend->isOpen())
        m_backend->setDTR(gated(level));
}

void TComPort::SetRTS(bool level) {
    if (m_backend->isOpen())
        m_backend->setRTS(gated(level));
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
    const bool high = m_settings.controlDTR != DtrControl::Disable;
    m_heldDTR = high == levelFor(true);
    updateGuard();
    driveDTR();
}

void TComPort::applyControlRTS() {
    const RtsControl mode = m_settings.controlRTS;
    m_heldRTS = mode != RtsControl::Handshake && (mode == RtsControl::Enable) == levelFor(true);
    updateGuard();
    driveRTS();
}

void TComPort::applyKeyMode(keyer::KeyLine line, bool keyDown) {
    const bool high = levelFor(keyDown);
    if (line != keyer::KeyLine::None)
        m_modeHold = keyDown ? line : keyer::KeyLine::None;
    switch (line) {
    case keyer::KeyLine::DTR:
        m_settings.controlDTR = high ? DtrControl::Enable : DtrControl::Disable;
        applyControlDTR();
        break;
    case keyer::KeyLine::RTS:
        m_settings.controlRTS = high ? RtsControl::Enable : RtsControl::Disable;
        applyControlRTS();
        break;
    case keyer::KeyLine::None:
        break;
    }
}

void TComPort::setControlDTRToKeyUp() {
    setControlDTR(levelFor(false) ? DtrControl::Enable : DtrControl::Disable);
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
