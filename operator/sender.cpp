#include "operator/sender.h"

#include "operator/host_keyer.h"
#include "platform/serial/keying_lines.h"

#include <utility>

Sender::Sender(platform::KeyingLines& lines, Clock monotonic)
    : m_lines(lines), m_monotonic(std::move(monotonic)) {}

Sender::StopSource Sender::operatorsStop() const {
    return [](const Character& c) { return c.cut(); };
}

Sender::StopSource Sender::hostsAbort() {
    return [](const Character& c) {
        HostKeyer* const host = c.context().host;
        return host && host->abortWaiting();
    };
}

void Sender::append(Context context, const std::function<void()>& append) {
    // Taken by the echo of this character; whatever is keyed after it, in `append` or later, is
    // keyed as typed.
    m_pending = std::move(context);
    const auto clear = [this] { m_pending.reset(); };
    try {
        append();
    } catch (...) {
        clear();
        throw;
    }
    clear();
}

Sender::Context Sender::takeContext() {
    Context context = m_pending ? std::move(*m_pending) : typed();
    m_pending.reset();
    return context;
}

Sender::Run::Run(Sender& sender, Measure measure)
    : m_sender(sender), m_measured(measure == Measure::OwnSend), m_begun(sender.mark()) {
    if (m_measured)
        m_sender.beginMeasure();
    ++m_sender.m_sends;
}

Sender::Run::~Run() {
    // The tail starts when the outermost send ends; its measure is told after.
    --m_sender.m_sends;
    m_sender.endSendIfNoneRuns();
    if (m_measured)
        m_sender.endMeasure();
}

Sender::Character::Character(Sender& sender, Context context)
    : m_sender(sender), m_measured(context.measure == Measure::OwnSend),
      m_context(std::move(context)), m_begun(sender.mark()) {
    // A character that no send appended (typed, or put in the box by other code) is measured as
    // a send of its own.
    if (m_measured)
        m_sender.beginMeasure();
}

Sender::Character::~Character() {
    // A character of its own (typed): its tail starts now.
    if (m_bracketed)
        m_sender.endSendIfNoneRuns();
    if (m_measured)
        m_sender.endMeasure();
}

bool Sender::Character::stopNow() const {
    for (const StopSource& source : m_sender.m_stopSources)
        if (source(*this))
            return true;
    return false;
}

Sender::Character::LeadIn Sender::Character::leadIn(bool keysDown) {
    platform::KeyingLines& lines = m_sender.m_lines;
    // A host's character is sent as the host's owner of the lines: its lead and tail.
    const platform::LineOwner owner =
        m_context.host ? m_context.host->lineOwner() : platform::KeyingLines::kOperator;
    LeadIn in;
    in.leadDue = keysDown && lines.pttLine() != keyer::KeyLine::None && !lines.pttOn() &&
                 lines.lead(owner).count() > 0;
    in.keying =
        (keysDown || lines.pttOn()) ? lines.beginSend(owner, [this] { return stopNow(); }) : true;
    m_bracketed = true;
    return in;
}

void Sender::Character::lastKeyUp(bool keysDown) {
    if (keysDown)
        m_sender.m_lines.lastKeyUp(); // PTT's tail counts from here
    if (m_context.atLastKeyUp)
        m_context.atLastKeyUp();
}

void Sender::Character::keyed(std::int64_t units, std::chrono::steady_clock::time_point start,
                              int setWpm, double plannedUnits, int unitsPerWord) {
    if (!m_sender.measuring())
        return;
    m_sender.m_speedMeter.characterKeyed(units, setWpm, m_sender.stamp() - start, plannedUnits,
                                         unitsPerWord);
}

bool Sender::leadInBefore(const std::function<bool()>& stop) {
    return m_lines.beginSend(platform::KeyingLines::kOperator, stop);
}

void Sender::beginHostText(const HostKeyer& host) {
    m_hostTextBegun[&host] = m_cut;
    beginMeasure();
}

bool Sender::endHostText(const HostKeyer& host) {
    endMeasure();
    const auto begun = m_hostTextBegun.find(&host);
    return begun != m_hostTextBegun.end() && !cutSince(begun->second);
}

std::chrono::steady_clock::time_point Sender::stamp() const {
    return m_monotonic ? m_monotonic() : std::chrono::steady_clock::time_point();
}

void Sender::beginMeasure() {
    m_speedMeter.beginSend();
}

void Sender::endMeasure() {
    const std::optional<keyer::KeyedSpeed> speed = m_speedMeter.endSend();
    if (!m_sendMeasured)
        return;
    try {
        m_sendMeasured(speed);
    } catch (...) {
        // Telling the speed never ends a send.
    }
}

void Sender::endSendIfNoneRuns() {
    if (m_sends == 0)
        m_lines.endSend();
}
