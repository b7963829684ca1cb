/*
 * Reads a paddle's two contacts once per call, first choosing where they come from: the keying
 * port's descriptor, the paddle already in force, or a device opened here. The choice is made anew
 * at each read(), so settings may change between calls. m_openPort is non-empty only while this
 * object has its own device chosen, and is cleared when another source takes over.
 */
#include "operator/paddle_probe.h"

#include "platform/serial/serial_port_backend.h"

bool paddleOnKeyingPort(const QString& paddlePort, const QString& keyingPort) {
    const QString port = paddlePort.trimmed();
    return port.isEmpty() ||
           platform::devicePathForPort(port) == platform::devicePathForPort(keyingPort.trimmed());
}

PaddleProbe::PaddleProbe(Environment environment)
    : m_env(std::move(environment)), m_reader(platform::PaddleWiring::from({})) {}

std::optional<keyer::Contacts> PaddleProbe::read(const settings::PaddleSettings& s, QString& why) {
    if (s.dit == s.dah) {
        why = QStringLiteral("dit and dah on the same input");
        return std::nullopt;
    }
    m_reader.setWiring(platform::PaddleWiring::from(s));
    if (paddleOnKeyingPort(s.port, m_env.keyingPort)) {
        // Clearing m_openPort makes a later return to that port open it afresh.
        if (!m_openPort.isEmpty()) {
            m_reader.close();
            m_openPort.clear();
        }
        const int fd = m_env.keyingDescriptor ? m_env.keyingDescriptor() : -1;
        if (fd < 0) {
            why = QStringLiteral("the keying port is not open");
            return std::nullopt;
        }
        if (m_reader.descriptor() != fd)
            m_reader.attach(fd);
    } else {
        // The paddle in force holds its device already: it is read through the paddle rather
        // than opened a second time (which would give the device back to others at its close).
        if (m_env.held)
            if (const std::optional<keyer::Contacts> c = m_env.held(s)) {
                if (!m_openPort.isEmpty()) {
                    m_reader.close();
                    m_openPort.clear();
                }
                return c;
            }
        const QString port = s.port.trimmed();
        // A failed open is remembered with its port and supply, so repeated reads report it again
        // without another attempt until either one changes.
        if (port != m_openPort || s.supply != m_openSupply) {
            m_openPort = port;
            m_openSupply = s.supply;
            m_openFailed = !m_reader.open(port, s.supply);
        }
        if (m_openFailed) {
            why = QStringLiteral("%1 cannot be opened").arg(port);
            return std::nullopt;
        }
    }
    const keyer::Contacts c = m_reader.read();
    if (m_reader.failed()) {
        why = QStringLiteral("the port's lines cannot be read");
        return std::nullopt;
    }
    return c;
}
