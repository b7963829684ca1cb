#include "platform/serial/keying_lines.h"

namespace platform {

using keyer::KeyLine;

KeyingLines::KeyingLines(LineBackend& backend) : m_backend(backend) {
    updateGuard();
}

KeyingLines::~KeyingLines() = default;

// The one place where a level reaches the port: transmit off holds both lines at rest here.
void KeyingLines::drive(KeyLine line, bool active) {
    const bool level = levelFor(active && !m_transmitOff);
    switch (line) {
    case KeyLine::DTR:
        m_backend.setDTR(level);
        break;
    case KeyLine::RTS:
        m_backend.setRTS(level);
        break;
    case KeyLine::None:
        break;
    }
}

void KeyingLines::updateGuard() {
    // Both lines rest at key up / PTT off whatever is chosen, so both go there should the program
    // end without a close; which of them holds what does not change where they rest.
    const bool asserted = m_keyDownLevel == settings::KeyDownLevel::Asserted;
    m_backend.setLinesAtEnd(true, true, asserted);
}

bool KeyingLines::activeNow(KeyLine line) const {
    return tuneHolds(line) || (m_pttActive && line == m_pttDriven) ||
           (m_keyerDown && line == m_keyerLine);
}

void KeyingLines::tellKey() {
    const bool down = keyIsDown();
    if (down == m_toldDown)
        return;
    m_toldDown = down;
    if (m_keyListener)
        m_keyListener(down);
}

void KeyingLines::setTransmitOff(bool off) {
    if (off == m_transmitOff)
        return;
    m_transmitOff = off;
    drive(KeyLine::DTR, activeNow(KeyLine::DTR));
    drive(KeyLine::RTS, activeNow(KeyLine::RTS));
}

void KeyingLines::closed() {
    m_keyerDown = false;
    tellKey();
}

void KeyingLines::changed() {
    tellKey(); // every hold that begins or ends passes here
    tellTail();
    if (m_onChange)
        m_onChange();
}

void KeyingLines::tellTail() {
    // Only a tail that alone holds PTT is the guard's to end: a logger's PTT or a tune goes on
    // past it.
    const bool alone = m_tailEnd != std::chrono::steady_clock::time_point{} && m_sendPtt &&
                       m_pttActive && !m_loggerPtt && !anyTuneHold() && !m_keyerDown;
    const auto end = alone ? m_tailEnd : std::chrono::steady_clock::time_point{};
    if (end == m_toldTail)
        return;
    m_toldTail = end;
    m_backend.setTailEnd(end);
}

void KeyingLines::startTail() {
    const unsigned generation = ++m_tailGeneration;
    // The rest of the last character (its closing units at key up) counts towards the tail.
    const auto from = std::min(m_lastKeyUp, std::chrono::steady_clock::now());
    m_tailEnd = from + m_tail;
    m_backend.callAfter(from, m_tail, &m_context, [this, generation] {
        if (generation != m_tailGeneration || !m_sendPtt)
            return;
        m_sendPtt = false;
        m_tailEnd = {};
        updatePtt();
        changed();
    });
    tellTail();
}

void KeyingLines::lastKeyUp() {
    m_lastKeyUp = std::chrono::steady_clock::now();
    if (!m_sendPtt || !m_pttActive || m_loggerPtt || anyTuneHold())
        return;
    m_toldTail = m_lastKeyUp + m_tail;
    m_backend.setTailEnd(m_toldTail);
}

void KeyingLines::endOverdueTail() {
    // The guard was told of a tail that is over: it may have put PTT off while the program was
    // stopped (looked at only then, one look at the lines).
    if (m_pttActive && !m_transmitOff && m_pttDriven != KeyLine::None &&
        m_toldTail != std::chrono::steady_clock::time_point{} &&
        std::chrono::steady_clock::now() >= m_toldTail) {
        const int levels = m_backend.lineLevels();
        const int bit = m_pttDriven == KeyLine::DTR ? LineBackend::kLineDtr : LineBackend::kLineRts;
        if (levels >= 0 && ((levels & bit) != 0) != levelFor(true)) {
            m_pttActive = false;
            m_pttDriven = KeyLine::None;
            m_leadWaited = std::chrono::milliseconds(0);
            if (m_tailEnd != std::chrono::steady_clock::time_point{}) {
                ++m_tailGeneration;
                m_sendPtt = false;
                m_tailEnd = {};
            }
            changed();
            return;
        }
    }
    if (!m_sendPtt || m_tailEnd == std::chrono::steady_clock::time_point{} ||
        std::chrono::steady_clock::now() < m_tailEnd)
        return;
    ++m_tailGeneration;
    m_sendPtt = false;
    m_tailEnd = {};
    updatePtt();
    changed();
}

bool KeyingLines::tuneHolds(KeyLine line) const {
    return line != KeyLine::None && (m_operatorTune == line || m_networkTune == line);
}

bool KeyingLines::anyTuneHold() const {
    return m_operatorTune != KeyLine::None || m_networkTune != KeyLine::None;
}

bool KeyingLines::holds(LineOwner owner) const {
    switch (owner) {
    case LineOwner::OperatorTune:
        return m_operatorTune != KeyLine::None;
    case LineOwner::NetworkTune:
        return m_networkTune != KeyLine::None;
    case LineOwner::LoggerPtt:
        return m_loggerPtt;
    }
    return false;
}

KeyLine KeyingLines::heldLine(LineOwner owner) const {
    switch (owner) {
    case LineOwner::OperatorTune:
        return m_operatorTune;
    case LineOwner::NetworkTune:
        return m_networkTune;
    case LineOwner::LoggerPtt:
        return m_loggerPtt ? pttLine() : KeyLine::None;
    }
    return KeyLine::None;
}

bool KeyingLines::pttWanted() const {
    return m_sendPtt || m_loggerPtt || anyTuneHold();
}

bool KeyingLines::updatePtt() {
    const KeyLine ptt = pttLine();
    const bool want = ptt != KeyLine::None && pttWanted();
    if (want == m_pttActive && (!want || ptt == m_pttDriven))
        return false;
    // Off first on the line that was put on (it may no longer be the PTT line), unless a tune
    // holds that line down.
    if (m_pttActive && !tuneHolds(m_pttDriven))
        drive(m_pttDriven, false);
    m_pttActive = want;
    m_pttDriven = want ? ptt : KeyLine::None;
    m_leadWaited = std::chrono::milliseconds(0);
    if (want) {
        drive(ptt, true);
        m_pttSince = std::chrono::steady_clock::now();
    }
    return want;
}

void KeyingLines::waitLead(bool network, const std::function<bool()>& stop, bool* stopped) {
    // Once PTT has been on for a lead, a longer one alone (a logger's) waits the difference.
    const std::chrono::milliseconds needed = lead(network);
    if (!m_pttActive || needed <= m_leadWaited)
        return;
    const auto deadline = m_pttSince + needed;
    if (deadline > std::chrono::steady_clock::now())
        m_backend.waitUntil(deadline, stop);
    if (stopped && stop && stop()) {
        *stopped = true;
        return;
    }
    m_leadWaited = needed;
}

void KeyingLines::restAround(const std::function<void()>& change) {
    releaseAll();
    change();
    updateGuard();
    drive(KeyLine::DTR, false);
    drive(KeyLine::RTS, false);
    changed();
}

void KeyingLines::setKeyingLine(KeyLine line) {
    if (line == m_keyingLine)
        return;
    // A hold keeps its own line; PTT moves off a line that becomes the keying line.
    m_keyingLine = line;
    const bool was = m_pttActive;
    updatePtt();
    if (m_pttActive != was)
        changed();
}

void KeyingLines::setPttLine(KeyLine line) {
    if (line == m_pttChosen)
        return;
    m_pttChosen = line;
    const bool was = m_pttActive;
    updatePtt();
    if (m_pttActive != was)
        changed();
}

void KeyingLines::setKeyDownLevel(settings::KeyDownLevel level) {
    if (level == m_keyDownLevel)
        return;
    // A hold keys its line at the old level: it ends there first.
    restAround([this, level] { m_keyDownLevel = level; });
}

void KeyingLines::setPttTimes(std::chrono::milliseconds lead, std::chrono::milliseconds tail) {
    m_lead = lead;
    m_tail = tail;
}

void KeyingLines::opened() {
    m_keyerDown = false;
    m_operatorTune = m_networkTune = KeyLine::None;
    m_loggerPtt = m_sendPtt = false;
    m_pttActive = false;
    m_pttDriven = KeyLine::None;
    m_leadWaited = std::chrono::milliseconds(0);
    ++m_tailGeneration;
    m_tailEnd = {};
    updateGuard();
    drive(KeyLine::DTR, false);
    drive(KeyLine::RTS, false);
    changed();
}

void KeyingLines::releaseAll() {
    const bool any = anyTuneHold() || m_loggerPtt || m_sendPtt || m_pttActive;
    ++m_tailGeneration;
    m_tailEnd = {};
    m_sendPtt = false;
    m_loggerPtt = false;
    if (m_networkTune != KeyLine::None)
        releaseHold(LineOwner::NetworkTune, false);
    if (m_operatorTune != KeyLine::None)
        releaseHold(LineOwner::OperatorTune, false);
    updatePtt();
    if (any)
        changed();
    tellTail();
}

void KeyingLines::setKey(KeyLine line, bool down) {
    if (line != KeyLine::None) {
        m_keyerDown = down;
        m_keyerLine = line;
    }
    tellKey();
    if (tuneHolds(line))
        return; // the hold goes on: the element is keyed on a line already down
    drive(line, down);
}

bool KeyingLines::beginSend(bool network, const std::function<bool()>& stop) {
    endOverdueTail();
    ++m_tailGeneration; // a tail still running is called off: PTT stays on, no new lead
    m_tailEnd = {};
    const bool was = m_sendPtt;
    m_sendPtt = true;
    if (updatePtt() || !was)
        changed();
    tellTail();
    bool stopped = false;
    waitLead(network, stop, &stopped);
    return !stopped;
}

void KeyingLines::endSend() {
    if (!m_sendPtt)
        return;
    if (pttLine() == KeyLine::None) {
        m_sendPtt = false;
        return;
    }
    startTail();
}

void KeyingLines::waitTail() {
    if (!m_pttActive || m_keyerDown)
        return;
    const auto now = std::chrono::steady_clock::now();
    const auto end = std::min(m_lastKeyUp, now) + m_tail;
    if (end <= now)
        return;
    if (m_sendPtt) { // a send's tail, or a send this end interrupted between two characters
        m_tailEnd = end;
        tellTail();
    }
    m_backend.waitUntil(end, {});
}

void KeyingLines::holdKey(LineOwner owner, KeyLine line, bool network,
                          const std::function<bool()>& stop) {
    if (owner == LineOwner::LoggerPtt || line == KeyLine::None)
        return;
    KeyLine& held = owner == LineOwner::OperatorTune ? m_operatorTune : m_networkTune;
    if (held != KeyLine::None && held != line)
        releaseHold(owner, false);
    endOverdueTail();
    const bool alreadyDown = tuneHolds(line);
    held = line;
    updatePtt();
    bool stopped = false;
    if (!alreadyDown)
        waitLead(network, stop, &stopped);
    if (stopped) { // nothing was keyed: no tail
        releaseHold(owner, false);
        return;
    }
    drive(line, true);
    changed();
}

void KeyingLines::holdPtt(LineOwner owner) {
    if (owner != LineOwner::LoggerPtt || m_loggerPtt)
        return;
    endOverdueTail();
    m_loggerPtt = true;
    updatePtt();
    changed();
}

void KeyingLines::release(LineOwner owner) {
    releaseHold(owner, true);
}

void KeyingLines::releaseHold(LineOwner owner, bool withTail) {
    if (owner == LineOwner::LoggerPtt) {
        if (!m_loggerPtt)
            return;
        m_loggerPtt = false;
        updatePtt();
        changed();
        return;
    }
    KeyLine& held = owner == LineOwner::OperatorTune ? m_operatorTune : m_networkTune;
    const KeyLine line = held;
    if (line == KeyLine::None)
        return;
    held = KeyLine::None;
    // Key up first, then PTT off; a line still held by the other tune stays down.
    if (!tuneHolds(line) && !(m_pttActive && line == m_pttDriven))
        drive(line, false);
    m_gapDue = true;
    m_releasedAt = std::chrono::steady_clock::now();
    // PTT stays on for the tail after this key-up when nothing else holds it; a send's tail
    // still running starts again from here.
    const bool tailRuns = m_sendPtt && m_tailEnd != std::chrono::steady_clock::time_point{};
    if (withTail)
        m_lastKeyUp = m_releasedAt;
    if (withTail && m_tail.count() > 0 && m_pttActive && !m_loggerPtt && !anyTuneHold() &&
        (!m_sendPtt || tailRuns)) {
        m_sendPtt = true;
        startTail();
    }
    updatePtt();
    changed();
}

} // namespace platform
