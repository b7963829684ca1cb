/*
 * Touches no device: calls on the port go with their level and time into the log at m_log, and
 * lineCalls and lastLevel read them back. The log also holds the simulated port state, whose open
 * and hardwareFlow decide whether a line call is recorded or dropped.
 */
#include "platform/recording_backend.h"

namespace platform {

QString RecordingBackend::Log::lineCalls() const {
    QStringList parts;
    for (const Event& e : events) {
        // DTR set and then RTS cleared gives "D1 R0"; opens and closes are left out.
        if (e.call == Call::DTR || e.call == Call::RTS)
            parts
                << QStringLiteral("%1%2").arg(e.call == Call::DTR ? 'D' : 'R').arg(e.level ? 1 : 0);
    }
    return parts.join(QLatin1Char(' '));
}

int RecordingBackend::Log::lastLevel(Call line) const {
    // Stays -1 when no call for the line was recorded.
    int level = -1;
    for (const Event& e : events)
        if (e.call == line)
            level = e.level ? 1 : 0;
    return level;
}

void RecordingBackend::record(Call call, bool level, const QString& port) {
    m_log->events.push_back({call, level, std::chrono::steady_clock::now(), port});
    if (m_log->afterCall)
        m_log->afterCall(m_log->events.back());
}

bool RecordingBackend::open(const settings::SerialSettings& settings) {
    // Recorded even when failOpen makes the open fail; afterCall runs in here, before the port
    // state changes.
    record(Call::Open, false, settings.port);
    m_log->open = !m_log->failOpen;
    m_log->hardwareFlow = m_log->open && hardwareFlowAtOpen(settings);
    return m_log->open;
}

void RecordingBackend::close() {
    record(Call::Close, false);
    m_log->open = false;
}

// Like a real port, a closed one ignores line calls.
void RecordingBackend::setDTR(bool level) {
    if (m_log->open)
        record(Call::DTR, level);
}

// A port in hardware flow control refuses RTS changes, as QSerialPort does.
void RecordingBackend::setRTS(bool level) {
    if (m_log->open && !m_log->hardwareFlow)
        record(Call::RTS, level);
}

void RecordingBackend::setHardwareFlow(bool on) {
    if (m_log->open)
        m_log->hardwareFlow = on;
}

void RecordingBackend::setLinesAtEnd(bool dtr, bool rts, bool keyDownAsserted) {
    const QString mark = keyDownAsserted ? QStringLiteral("+") : QString();
    // Both lines give "D+R+" with keyDownAsserted and "DR" without it.
    m_log->linesAtEnd = QString(dtr ? QStringLiteral("D") + mark : QString()) +
                        QString(rts ? QStringLiteral("R") + mark : QString());
}

} // namespace platform
