#include "platform/serial/keying_lines.h"

namespace platform {

using keyer::KeyLine;

KeyingLines::KeyingLines(LineBackend& backend) : m_backend(backend) {
    m_owners.push_back({QStringLiteral("operator"), true});
    updateGuard();
}

KeyingLines::~KeyingLines() = default;

// The one place where a level reaches the port: transmit off holds both lines at rest here.
void KeyingLines::drive(KeyLine line, bool active) {
    // The paddle's supply keys nothing: it stays asserted whatever is asked of it.
    const bool level =
        line != KeyLine::None && line == supplyLine() ? true : levelFor(active && !m_transmitOff);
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
    // A tune switched off the air (or onto it) would key nothing (or key the transmitter by the
    // switch alone): it ends first, as any release, at the old setting.
    for (std::size_t i = m_owners.size(); i-- > 0;)
        releaseHold(LineOwner(i), true);
    m_transmitOff = off;
    driveBoth();
}

void KeyingLines::driveBoth() {
    drive(KeyLine::DTR, activeNow(KeyLine::DTR));
    drive(KeyLine::RTS, activeNow(KeyLine::RTS));
}

void KeyingLines::setSupplyLine(KeyLine line) {
    // An opening of the port drives it again (opened()); here only a change is driven.
    const KeyLine was = supplyLine();
    m_supplyChosen = line;
    if (supplyLine() != was)
        driveBoth();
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
                       m_pttActive && !anyPttHold() && !anyTuneHold() && !m_keyerDown;
    const auto end = alone ? m_tailEnd : std::chrono::steady_clock::time_point{};
    if (end == m_toldTail)
        return;
    m_toldTail = end;
    m_backend.setTailEnd(end);
}

void KeyingLines::startTail(std::chrono::milliseconds tail) {
    const unsigned generation = ++m_tailGeneration;
    // The rest of the last character (its closing units at key up) counts towards the tail.
    const auto from = std::min(m_lastKeyUp, std::chrono::steady_clock::now());
    m_tailEnd = from + tail;
    m_backend.callAfter(from, tail, &m_context, [this, generation] {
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
    m_tailOwner = m_sender;
    if (!m_sendPtt || !m_pttActive || anyPttHold() || anyTuneHold())
        return;
    m_toldTail = m_lastKeyUp + tail(m_sender);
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

KeyingLines::Owner* KeyingLines::find(LineOwner owner) {
    const auto i = static_cast<std::size_t>(owner);
    return i < m_owners.size() && m_owners[i].present ? &m_owners[i] : nullptr;
}

const KeyingLines::Owner* KeyingLines::find(LineOwner owner) const {
    return const_cast<KeyingLines*>(this)->find(owner);
}

LineOwner KeyingLines::addOwner(const QString& name) {
    m_owners.push_back({name, true});
    return LineOwner(m_owners.size() - 1);
}

void KeyingLines::removeOwner(LineOwner owner) {
    if (owner == kOperator || !find(owner))
        return;
    releasePtt(owner);
    releaseTune(owner);
    find(owner)->present = false;
}

QString KeyingLines::ownerName(LineOwner owner) const {
    const Owner* o = find(owner);
    return o ? o->name : QString();
}

void KeyingLines::setOwnerLead(LineOwner owner, std::chrono::milliseconds lead) {
    if (Owner* o = owner == kOperator ? nullptr : find(owner))
        o->lead = lead;
}

void KeyingLines::setOwnerTail(LineOwner owner, std::chrono::milliseconds tail) {
    if (Owner* o = owner == kOperator ? nullptr : find(owner))
        o->tail = tail;
}

std::chrono::milliseconds KeyingLines::lead(LineOwner owner) const {
    const Owner* o = find(owner);
    return o ? std::max(m_lead, o->lead) : m_lead;
}

std::chrono::milliseconds KeyingLines::tail(LineOwner owner) const {
    const Owner* o = find(owner);
    return o ? std::max(m_tail, o->tail) : m_tail;
}

bool KeyingLines::tuneHolds(KeyLine line) const {
    if (line == KeyLine::None)
        return false;
    for (const Owner& o : m_owners)
        if (o.tune == line)
            return true;
    return false;
}

bool KeyingLines::anyTuneHold() const {
    for (const Owner& o : m_owners)
        if (o.tune != KeyLine::None)
            return true;
    return false;
}

bool KeyingLines::anyPttHold() const {
    for (const Owner& o : m_owners)
        if (o.ptt)
            return true;
    return false;
}

bool KeyingLines::holdsPtt(LineOwner owner) const {
    const Owner* o = find(owner);
    return o && o->ptt;
}

KeyLine KeyingLines::heldLine(LineOwner owner) const {
    const Owner* o = find(owner);
    return o ? o->tune : KeyLine::None;
}

bool KeyingLines::pttWanted() const {
    return m_sendPtt || anyPttHold() || anyTuneHold();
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

void KeyingLines::waitLead(LineOwner owner, const std::function<bool()>& stop, bool* stopped) {
    // Once PTT has been on for a lead, a longer one alone (a host's) waits the difference.
    const std::chrono::milliseconds needed = lead(owner);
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
    // A supply the keying line now takes is a supply no more (and the other line may be one).
    if (m_supplyChosen != KeyLine::None)
        driveBoth();
    if (m_pttActive != was)
        changed();
}

void KeyingLines::setPttLine(KeyLine line) {
    if (line == m_pttChosen)
        return;
    m_pttChosen = line;
    const bool was = m_pttActive;
    updatePtt();
    if (m_supplyChosen != KeyLine::None)
        driveBoth();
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
    for (Owner& o : m_owners) {
        o.tune = KeyLine::None;
        o.ptt = false;
    }
    m_sendPtt = false;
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
    const bool any = anyTuneHold() || anyPttHold() || m_sendPtt || m_pttActive;
    ++m_tailGeneration;
    m_tailEnd = {};
    m_sendPtt = false;
    for (Owner& o : m_owners)
        o.ptt = false;
    // The hosts' tunes first, the operator's last (as they were put on, most often).
    for (std::size_t i = m_owners.size(); i-- > 0;)
        releaseHold(LineOwner(i), false);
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

bool KeyingLines::beginSend(LineOwner sender, const std::function<bool()>& stop) {
    endOverdueTail();
    m_sender = sender;
    ++m_tailGeneration; // a tail still running is called off: PTT stays on, no new lead
    m_tailEnd = {};
    const bool was = m_sendPtt;
    m_sendPtt = true;
    if (updatePtt() || !was)
        changed();
    tellTail();
    bool stopped = false;
    waitLead(sender, stop, &stopped);
    return !stopped;
}

void KeyingLines::endSend() {
    if (!m_sendPtt)
        return;
    if (pttLine() == KeyLine::None) {
        m_sendPtt = false;
        return;
    }
    startTail(tail(m_sender));
}

void KeyingLines::waitTail() {
    if (!m_pttActive || m_keyerDown)
        return;
    const auto now = std::chrono::steady_clock::now();
    const auto end = std::min(m_lastKeyUp, now) + tail(m_tailOwner);
    if (end <= now)
        return;
    if (m_sendPtt) { // a send's tail, or a send this end interrupted between two characters
        m_tailEnd = end;
        tellTail();
    }
    m_backend.waitUntil(end, {});
}

void KeyingLines::holdKey(LineOwner owner, KeyLine line, const std::function<bool()>& stop) {
    if (line == KeyLine::None || !find(owner))
        return;
    if (find(owner)->tune != KeyLine::None && find(owner)->tune != line)
        releaseHold(owner, false);
    endOverdueTail();
    const bool alreadyDown = tuneHolds(line);
    find(owner)->tune = line;
    updatePtt();
    bool stopped = false;
    if (!alreadyDown)
        waitLead(owner, stop, &stopped);
    if (stopped) { // nothing was keyed: no tail
        releaseHold(owner, false);
        return;
    }
    drive(line, true);
    changed();
}

void KeyingLines::holdPtt(LineOwner owner) {
    Owner* o = find(owner);
    if (!o || o->ptt)
        return;
    endOverdueTail();
    o->ptt = true;
    updatePtt();
    changed();
}

void KeyingLines::releasePtt(LineOwner owner) {
    Owner* o = find(owner);
    if (!o || !o->ptt)
        return;
    o->ptt = false;
    updatePtt();
    changed();
}

void KeyingLines::releaseTune(LineOwner owner) {
    releaseHold(owner, true);
}

void KeyingLines::releaseHold(LineOwner owner, bool withTail) {
    Owner* o = find(owner);
    if (!o || o->tune == KeyLine::None)
        return;
    const KeyLine line = o->tune;
    o->tune = KeyLine::None;
    // Key up first, then PTT off; a line still held by another tune stays down.
    if (!tuneHolds(line) && !(m_pttActive && line == m_pttDriven))
        drive(line, false);
    m_gapDue = true;
    m_releasedAt = std::chrono::steady_clock::now();
    // PTT stays on for the owner's tail after this key-up when nothing else holds it; a send's
    // tail still running starts again from here.
    const bool tailRuns = m_sendPtt && m_tailEnd != std::chrono::steady_clock::time_point{};
    const std::chrono::milliseconds ownTail = tail(owner);
    if (withTail) {
        m_lastKeyUp = m_releasedAt;
        m_tailOwner = owner;
    }
    if (withTail && ownTail.count() > 0 && m_pttActive && !anyPttHold() && !anyTuneHold() &&
        (!m_sendPtt || tailRuns)) {
        // A send's tail that runs on from here is never shortened by a shorter one of the tune's.
        const auto length = tailRuns ? std::max(ownTail, tail(m_sender)) : ownTail;
        m_sendPtt = true;
        m_sender = owner;
        startTail(length);
    }
    updatePtt();
    changed();
}

} // namespace platform
