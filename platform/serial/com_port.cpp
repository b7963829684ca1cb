#include "platform/serial/com_port.h"

namespace platform {

using namespace settings;

TComPort::TComPort(std::unique_ptr<LineBackend> backend)
    : m_backend(std::move(backend)), m_lines(*m_backend) {}

TComPort::~TComPort() {
    Close();
}

bool TComPort::Open() {
    // The backend puts both lines at rest straight after the device opens, before anything else
    // that takes time (it was told the rest level when the polarity was set).
    if (!m_backend->open(m_settings))
        return false;
    m_lines.opened();
    return true;
}

void TComPort::Close() {
    // A closed port keeps the level it had: every hold ends first.
    m_lines.releaseAll();
    if (m_backend->isOpen())
        m_backend->close();
    m_lines.closed();
}

void TComPort::applySettings(const SerialSettings& next) {
    const bool reopen = Connected() && next != m_settings;
    m_settings = next;
    if (reopen) {
        // Every hold goes up on the old port: a closed port keeps its level, and a new port
        // would never release the old one.
        Close();
        Open();
    }
}

bool TComPort::Connected() const {
    return m_backend->isOpen();
}

void TComPort::LoadSettings(const QString& path) {
    loadSerialSettings(path, m_settings);
}

} // namespace platform
