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
    if (m_keyingLine == keyer::KeyLine::DTR)
        SetDTR(true);
    else
        applyControlDTR();
    if (m_keyingLine == keyer::KeyLine::RTS && m_settings.controlRTS != RtsControl::Handshake)
        SetRTS(true);
    else
        applyControlRTS();
    return true;
}

void TComPort::Close() {
    if (m_backend->isOpen())
        m_backend->close();
}

void TComPort::applySettings(const SerialSettings& next) {
    const bool reopen = Connected() && next != m_settings;
    m_settings = next;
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
    // No DTR handshake is offered by the device layer; it holds the line asserted like enable.
    SetDTR(m_settings.controlDTR != DtrControl::Disable);
}

void TComPort::applyControlRTS() {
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
