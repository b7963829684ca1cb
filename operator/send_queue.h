#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

// The texts the operator's commands send (messages, the call sign, the serial number, the
// type-ahead), one at a time: a send asked for while another is keyed waits behind it, in the
// order asked, and starts when the one before has ended, so that two texts are never cut into
// each other on the air. Letters typed into the keyboard line are no such send: they key at once,
// between two characters of whatever is being sent.
class SendQueue {
public:
    // `othersKeying`: something outside the queue keys a text that a send must not cut into
    // (a calibration); what waits starts only once it has ended and runWaiting() is called.
    explicit SendQueue(std::function<bool()> othersKeying = {})
        : m_othersKeying(std::move(othersKeying)) {}

    // Runs `send` now, followed by whatever was queued meanwhile, when nothing is being sent;
    // else queues it behind the rest. Returns true when it was queued.
    bool request(const QString& name, std::function<void()> send);
    // Runs what waits, in order, once nothing is being sent.
    void runWaiting();
    // Drops what waits; returns the names of the sends dropped, in order.
    QStringList dropWaiting();

    // The send being keyed, empty when none.
    const QString& current() const { return m_current; }
    bool sending() const { return m_sending; }
    qsizetype waiting() const { return static_cast<qsizetype>(m_waiting.size()); }

private:
    struct Send {
        QString name;
        std::function<void()> run;
    };
    bool mayStart() const { return !m_sending && !(m_othersKeying && m_othersKeying()); }
    void run(Send send);

    std::function<bool()> m_othersKeying;
    std::deque<Send> m_waiting;
    QString m_current;
    bool m_sending = false;
};
