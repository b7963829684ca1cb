/*
 * Stands in for a port by noting what it is asked to do, so no device is opened and no call waits.
 * Opens, closes, line changes, waits and tails go through one recorder, which stores a timed event
 * and then runs the hook, if set. The state sits in a shared log, whose text helpers turn the
 * events into short strings to compare.
 */
#include "platform/recording_backend.h"

namespace platform {

QString RecordingBackend::Log::lineCalls() const {
    QStringList parts;
    for (const Event& e : events) {
        if (e.call == Call::DTR || e.call == Call::RTS)
            parts
                << QStringLiteral("%1%2").arg(e.call == Call::DTR ? 'D' : 'R').arg(e.level ? 1 : 0);
    }
    return parts.join(QLatin1Char(' '));
}

// Opens and closes are left out: DTR set, a 20 ms wait, DTR cleared and a 300 ms tail give "D1 W20
// D0 T300".
QString RecordingBackend::Log::sequence() const {
    QStringList parts;
    for (const Event& e : events) {
        if (e.call == Call::DTR || e.call == Call::RTS)
            parts
                << QStringLiteral("%1%2").arg(e.call == Call::DTR ? 'D' : 'R').arg(e.level ? 1 : 0);
        else if (e.call == Call::Lead)
            parts << QStringLiteral("W%1").arg(e.ms);
        else if (e.call == Call::Tail)
            parts << QStringLiteral("T%1").arg(e.ms);
    }
    return parts.join(QLatin1Char(' '));
}

int RecordingBackend::Log::lastLevel(Call line) const {
    int level = -1;
    for (const Event& e : events)
        if (e.call == line)
            level = e.level ? 1 : 0;
    return level;
}

void RecordingBackend::record(Call call, bool level, const QString& port, int ms) {
    m_log->events.push_back({call, level, ms, std::chrono::steady_clock::now(), port});
    if (m_log->afterCall)
        m_log->afterCall(m_log->events.back());
}

bool RecordingBackend::open(const settings::SerialSettings& settings) {
    // Recorded before the outcome is set: a refused open leaves its event too, and the hook still
    // sees the old open state.
    record(Call::Open, false, settings.port);
    m_log->open = !m_log->failOpen;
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

void RecordingBackend::setRTS(bool level) {
    if (m_log->open)
        record(Call::RTS, level);
}

void RecordingBackend::waitUntil(std::chrono::steady_clock::time_point deadline,
                                 const std::function<bool()>& /*stop*/) {
    const auto left = deadline - std::chrono::steady_clock::now();
    // Rounded up, so 19.7 ms left counts as 20; a deadline already past gives zero or less.
    record(Call::Lead, false, QString(),
           static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
}

void RecordingBackend::callAfter(std::chrono::steady_clock::time_point /*from*/,
                                 std::chrono::milliseconds after, QObject* context,
                                 std::function<void()> done) {
    record(Call::Tail, false, QString(), static_cast<int>(after.count()));
    // The stored tail does nothing if the context was null or is destroyed before it is run.
    QPointer<QObject> alive(context);
    m_log->tails.push_back([alive, done = std::move(done)] {
        if (alive)
            done();
    });
}

// Adds no event and runs no hook; each call replaces the last text.
void RecordingBackend::setLinesAtEnd(bool dtr, bool rts, bool keyDownAsserted) {
    const QString mark = keyDownAsserted ? QStringLiteral("+") : QString();
    m_log->linesAtEnd = QString(dtr ? QStringLiteral("D") + mark : QString()) +
                        QString(rts ? QStringLiteral("R") + mark : QString());
}

} // namespace platform
