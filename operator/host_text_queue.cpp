#include "operator/host_text_queue.h"

#include "operator/host_keyer_window.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace {

// Every host's queue, on the user-interface thread: their texts take turns in arrival order.
std::vector<HostTextQueue*>& queues() {
    static std::vector<HostTextQueue*> all;
    return all;
}
std::uint64_t g_arrivals = 0;

} // namespace

HostTextQueue::HostTextQueue(HostKeyerWindow& window, HostKeyer& host, Limits limits, Hooks hooks)
    : m_window(window), m_host(host), m_limits(limits), m_hooks(std::move(hooks)) {
    queues().push_back(this);
}

HostTextQueue::~HostTextQueue() {
    auto& all = queues();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    if (underWay() || !m_items.empty())
        for (HostTextQueue* q : all)
            q->postDrain();
}

bool HostTextQueue::underWay() const {
    // A pause with nothing queued holds no one up: a host that paused and went quiet must not
    // keep the other hosts' texts waiting.
    return m_keying || (!m_items.empty() && (m_paused || !atRequestStart()));
}

bool HostTextQueue::mayStartHead() const {
    if (!atRequestStart())
        return true; // inside a request: it goes on to its end
    for (const HostTextQueue* q : queues()) {
        if (q == this)
            continue;
        if (q->underWay())
            return false;
        if (q->atRequestStart() && !q->m_arrivals.empty() && !m_arrivals.empty() &&
            q->m_arrivals.front() < m_arrivals.front())
            return false;
    }
    return true;
}

void HostTextQueue::wakeOthers() {
    for (HostTextQueue* q : queues())
        if (q != this)
            q->postDrain();
}

std::size_t HostTextQueue::add(std::vector<Item> items, std::optional<Answer> answer,
                               Request request) {
    // A pause with nothing queued is no text under way (see underWay()): what comes after it is
    // a text of its own, in its turn.
    const bool joins = request == Request::JoinsTextUnderWay && (m_keying || !m_items.empty());
    const std::uint64_t start = m_entered;
    const std::size_t room = m_items.size() < m_limits.items ? m_limits.items - m_items.size() : 0;
    const std::size_t taken = std::min(room, items.size());
    for (std::size_t i = 0; i < taken; ++i)
        m_items.push_back(std::move(items[i]));
    m_entered += taken;
    if (taken > 0 && !joins) {
        m_starts.push_back(start);
        m_arrivals.push_back(++g_arrivals);
    }
    // Answered once this request has been keyed to its end (or dropped). Answers count against a
    // bound of their own.
    if (answer && m_answerBytes + answer->bytes <= m_limits.answerBytes) {
        m_answerBytes += answer->bytes;
        m_answers.push_back({m_entered, std::move(*answer)});
    }
    giveAnswersDueAt(m_left, AnswerEnd::Keyed); // a request cut away whole is done at once
    if (taken > 0)
        levelChanged();
    postDrain();
    return taken;
}

void HostTextQueue::postDrain() {
    if (!m_drainPosted && !m_items.empty()) {
        // Keyed from the event loop, not inside the handler of the request: a host's transport
        // reports its next requests (an abort) only once that handler has returned.
        m_drainPosted = true;
        QMetaObject::invokeMethod(
            this, [this] { drain(); }, Qt::QueuedConnection);
    }
}

void HostTextQueue::drain() {
    m_drainPosted = false;
    // A request that arrives while the queue is being keyed only adds to the queue; this loop
    // keys it.
    if (m_draining)
        return;
    const QScopedValueRollback draining(m_draining, true);
    // Each request is a send of its own for the keyed speed; the last one ends with the loop.
    bool sending = false;
    const auto endSend = [this, &sending] {
        if (std::exchange(sending, false))
            m_window.hostSendEnds(m_host);
    };
    // While keying is not allowed the items wait; resume() starts the keying again, as
    // endPause() does after a pause.
    bool progressed = false;
    while (!m_items.empty() && !m_paused && m_window.hostMayKey() && mayStartHead()) {
        progressed = true;
        if (atRequestStart()) {
            m_starts.pop_front();
            m_arrivals.pop_front();
            endSend();
            m_window.hostTextStarts(m_host);
        }
        Item item = std::move(m_items.front());
        m_items.pop_front();
        ++m_left;
        levelChanged();
        switch (item.kind) {
        case ItemKind::Key: {
            // An answer whose request ends with this character (or with items that key nothing
            // after it) is given at the character's last key-up.
            const std::uint64_t doneAt = m_left + keyedNothingAhead();
            const bool answers = !m_answers.empty() && m_answers.front().at <= doneAt;
            if (!std::exchange(sending, true))
                m_window.hostSendBegins(m_host);
            std::function<void()> atLastKeyUp;
            if (answers || m_hooks.keyed)
                atLastKeyUp = [this, answers, doneAt, c = item.c] {
                    if (m_hooks.keyed)
                        m_hooks.keyed(c);
                    if (answers)
                        giveAnswersDueAt(doneAt, AnswerEnd::Keyed);
                };
            // Keys it and lets pending events run: requests that arrived meanwhile are handled
            // there, an abort empties the queue and this loop ends.
            {
                const QScopedValueRollback keying(m_keying, true);
                m_window.keyHostCharacter(m_host, item.c, std::move(atLastKeyUp));
            }
            if (m_hooks.afterCharacter)
                m_hooks.afterCharacter();
            break;
        }
        case ItemKind::Action:
            if (item.action)
                item.action();
            break;
        case ItemKind::Nothing:
            break;
        }
        giveAnswersDueAt(m_left, AnswerEnd::Keyed);
    }
    endSend();
    // This text has ended or waits behind an older one: the next in arrival order may go.
    if (progressed)
        wakeOthers();
}

void HostTextQueue::endPause() {
    m_paused = false;
    postDrain();
}

bool HostTextQueue::takeBackLastCharacter() {
    if (m_items.empty() || m_items.back().kind != ItemKind::Key)
        return false;
    m_items.pop_back();
    --m_entered;
    if (!m_starts.empty() && m_starts.back() == m_entered) {
        // The request held that character alone.
        m_starts.pop_back();
        m_arrivals.pop_back();
    }
    for (DueAnswer& a : m_answers)
        a.at = std::min(a.at, m_entered);
    levelChanged();
    return true;
}

void HostTextQueue::drop(DroppedAnswers answers) {
    const bool had = !m_items.empty();
    const bool wasUnderWay = underWay();
    m_paused = false;
    m_items.clear();
    m_left = m_entered;
    m_starts.clear();
    m_arrivals.clear();
    // The answers of requests keyed to their end are given; those left were dropped here.
    if (answers == DroppedAnswers::Silent) {
        m_answers.clear();
        m_answerBytes = 0;
    }
    giveAnswersDueAt(m_left, AnswerEnd::Dropped);
    if (had)
        levelChanged();
    if (had || wasUnderWay)
        wakeOthers();
}

std::uint64_t HostTextQueue::keyedNothingAhead() const {
    std::uint64_t n = 0;
    for (auto i = m_items.begin(); i != m_items.end() && i->kind != ItemKind::Key; ++i)
        ++n;
    return n;
}

void HostTextQueue::giveAnswersDueAt(std::uint64_t left, AnswerEnd end) {
    while (!m_answers.empty() && m_answers.front().at <= left) {
        DueAnswer a = std::move(m_answers.front());
        m_answers.pop_front();
        m_answerBytes -= a.answer.bytes;
        if (a.answer.send)
            a.answer.send(end);
    }
}

void HostTextQueue::levelChanged() {
    if (m_hooks.levelChanged)
        m_hooks.levelChanged();
}
