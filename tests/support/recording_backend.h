#pragma once

#include "platform/serial/line_backend.h"

#include <QPointer>
#include <QString>
#include <QVector>

#include <chrono>
#include <memory>
#include <utility>

namespace platform {

// A backend for tests and benchmarks: records every call in order with a steady-clock time.
class RecordingBackend : public LineBackend {
public:
    enum class Call { Open, Close, DTR, RTS, Lead, Tail };
    struct Event {
        Call call;
        bool level; // for DTR and RTS
        int ms = 0; // for Lead (the wait left, rounded up) and Tail
        std::chrono::steady_clock::time_point time;
        QString port; // for Open
    };

    // The shared log outlives the backend, which the serial component owns.
    struct Log {
        QVector<Event> events;
        bool failOpen = false;
        bool open = false;
        // DTR/RTS calls as text, e.g. "D0 D1 D1" (D = DTR, R = RTS, 0 clear, 1 set).
        QString lineCalls() const;
        // The same with the PTT waits in their place: "W20" a lead of 20 ms waited, "T300" a
        // tail of 300 ms started.
        QString sequence() const;
        // The tails started and not yet run: tests run them when the tail is due.
        QVector<std::function<void()>> tails;
        void runTails() {
            const auto due = std::exchange(tails, {});
            for (const auto& done : due)
                done();
        }
        // The level of the last call on `line` (DTR or RTS): 1 set, 0 cleared, -1 none yet.
        int lastLevel(Call line) const;
        // The lines a guard would put at key up should the program end now: "D", "R", "DR" or "",
        // each letter followed by "+" when key down is the line asserted ("R+", "D+R+").
        QString linesAtEnd;
        // When the guard was last told that the tail which alone holds PTT ends (a default time
        // point: none runs).
        std::chrono::steady_clock::time_point tailEnd;
        // What a look at the lines finds (LineBackend::lineLevels), when a test says: -1 unknown.
        int lineLevels = -1;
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
    void setLinesAtEnd(bool dtr, bool rts, bool keyDownAsserted) override;
    void setTailEnd(std::chrono::steady_clock::time_point end) override { m_log->tailEnd = end; }
    int lineLevels() const override { return m_log->lineLevels; }
    void setGuardReport(std::function<void(GuardEvent)> report) override {
        m_log->guardReport = std::move(report);
    }

    // Recorded, not waited: the lead returns at once, the tail waits for Log::runTails.
    void waitUntil(std::chrono::steady_clock::time_point deadline,
                   const std::function<bool()>& stop) override;
    void callAfter(std::chrono::steady_clock::time_point from, std::chrono::milliseconds after,
                   QObject* context, std::function<void()> done) override;

private:
    void record(Call call, bool level, const QString& port = QString(), int ms = 0);
    std::shared_ptr<Log> m_log;
};

} // namespace platform
