#pragma once

#include "platform/line_backend.h"

#include <QString>
#include <QVector>

#include <chrono>
#include <memory>

namespace platform {

// A backend for tests and benchmarks: records every call in order with a steady-clock time.
class RecordingBackend : public LineBackend {
public:
    enum class Call { Open, Close, DTR, RTS };
    struct Event {
        Call call;
        bool level; // for DTR and RTS
        std::chrono::steady_clock::time_point time;
        QString port; // for Open
    };

    // The shared log outlives the backend, which the serial component owns.
    struct Log {
        QVector<Event> events;
        bool failOpen = false;
        bool open = false;
        // In hardware flow control, which refuses RTS changes (see hardwareFlowAtOpen).
        bool hardwareFlow = false;
        // DTR/RTS calls as text, e.g. "D0 D1 D1" (D = DTR, R = RTS, 0 clear, 1 set).
        QString lineCalls() const;
        // The level of the last call on `line` (DTR or RTS): 1 set, 0 cleared, -1 none yet.
        int lastLevel(Call line) const;
        // The lines a guard would put at key up should the program end now: "D", "R", "DR" or "",
        // each letter followed by "+" when key down is the line asserted ("R+", "D+R+").
        QString linesAtEnd;
        void clear() { events.clear(); }
        // What the serial component was given to hear the guard with: tests call it to play a
        // guard's event.
        std::function<void(GuardEvent)> guardReport;
        // Runs after each recorded call: tests act in the middle of a character with it.
        std::function<void(const Event&)> afterCall;
    };

    explicit RecordingBackend(std::shared_ptr<Log> log) : m_log(std::move(log)) {}

    bool open(const settings::SerialSettings& settings) override;
    void close() override;
    bool isOpen() const override { return m_log->open; }
    void setDTR(bool level) override;
    void setRTS(bool level) override;
    void setHardwareFlow(bool on) override;
    void setLinesAtEnd(bool dtr, bool rts, bool keyDownAsserted) override;
    void setGuardReport(std::function<void(GuardEvent)> report) override {
        m_log->guardReport = std::move(report);
    }

private:
    void record(Call call, bool level, const QString& port = QString());
    std::shared_ptr<Log> m_log;
};

} // namespace platform
