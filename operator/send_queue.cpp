/*
 * Runs sends to completion on the caller's stack: one requested from inside another is queued, and
 * the outer request drains the queue before returning.
 */
#include "operator/send_queue.h"

#include <QScopeGuard>

bool SendQueue::request(const QString& name, std::function<void()> send) {
    if (!mayStart()) {
        m_waiting.push_back({name, std::move(send)});
        return true;
    }
    run({name, std::move(send)});
    runWaiting();
    return false;
}

void SendQueue::runWaiting() {
    while (mayStart() && !m_waiting.empty()) {
        Send next = std::move(m_waiting.front());
        // Off the deque before it runs, since the send may itself call request() or dropWaiting()
        // and change the deque.
        m_waiting.pop_front();
        run(std::move(next));
    }
}

QStringList SendQueue::dropWaiting() {
    QStringList names;
    for (const Send& s : m_waiting)
        names << s.name;
    m_waiting.clear();
    return names;
}

void SendQueue::run(Send send) {
    m_sending = true;
    m_current = send.name;
    // A send that throws (the box of an error) still lets the next one start.
    const auto done = qScopeGuard([this] {
        m_sending = false;
        m_current.clear();
    });
    send.run();
}
