#include "keyer/paddle.h"

#include <cmath>

namespace keyer {

namespace {

// A dot, a dash, each with its unit up; a unit up alone (after a bug's straight dash).
constexpr const char* kDotUnits = "10";
constexpr const char* kDashUnits = "1110";
constexpr const char* kGapUnit = "0";

} // namespace

int paddleWatchdogUnits(int wpm, double seconds) {
    // A hair below the exact quotient, so that a whole number of units is not rounded past.
    const double units = std::ceil(seconds * (wpm < 1 ? 1 : wpm) / 1.2 - 1e-9);
    return units < 1 ? 1 : static_cast<int>(units);
}

PaddleKeyer::PaddleKeyer(PaddleMode mode, bool swap, int watchdogUnits)
    : m_mode(mode), m_swap(swap), m_watchdogUnits(watchdogUnits < 1 ? 1 : watchdogUnits) {}

bool PaddleKeyer::observe(Contacts sampled, bool atUnit, bool inElement) {
    const bool raw[2] = {m_swap ? sampled.dah : sampled.dit, m_swap ? sampled.dit : sampled.dah};
    bool tripped = false;
    bool closing = false;
    for (int c = 0; c < 2; ++c) {
        if (!raw[c]) {
            m_closedUnits[c] = 0;
            m_tripped[c] = false;
        } else if (atUnit && ++m_closedUnits[c] > m_watchdogUnits && !m_tripped[c]) {
            m_tripped[c] = true;
            tripped = true;
        }
        const bool closed = raw[c] && !m_tripped[c];
        if (closed && !m_closed[c]) {
            m_closedAt[c] = m_closings + 1;
            closing = true;
            if (inElement && m_mode != PaddleMode::Bug && m_mode != PaddleMode::Straight)
                m_memory[c] = true;
        }
        // Iambic B remembers the opposite contact closed at any moment of the element.
        if (closed && inElement && m_mode == PaddleMode::IambicB && m_element >= 0 &&
            c != m_element)
            m_memory[c] = true;
        m_closed[c] = closed;
    }
    // Both closing at one sample share one place in the order: a tie, read as the dot first.
    if (closing)
        ++m_closings;
    return tripped;
}

int PaddleKeyer::decide(int last) const {
    if (m_mode == PaddleMode::Bug)
        return m_closed[Dah] ? Dah : m_closed[Dit] ? Dit : -1;
    if (m_mode == PaddleMode::Ultimatic && m_closed[Dit] && m_closed[Dah])
        return m_closedAt[Dah] > m_closedAt[Dit] ? Dah : Dit;
    if (last >= 0) {
        const int other = 1 - last;
        if (wants(other))
            return other;
        if (wants(last))
            return last;
        return -1;
    }
    // From rest: the one closed first; both at once, the dot.
    if (wants(Dit) && wants(Dah))
        return m_closedAt[Dah] < m_closedAt[Dit] ? Dah : Dit;
    return wants(Dit) ? Dit : wants(Dah) ? Dah : -1;
}

void PaddleKeyer::begin(int contact, PaddleStep& step) {
    m_element = contact;
    m_memory[contact] = false;
    m_units = contact == Dit ? kDotUnits : kDashUnits;
    step.element = contact == Dit ? '.' : '-';
    // Iambic B: the opposite contact already closed as the element begins counts as closed
    // during it.
    if (m_mode == PaddleMode::IambicB && m_closed[1 - contact])
        m_memory[1 - contact] = true;
}

PaddleStep PaddleKeyer::next(Contacts sampled) {
    PaddleStep step = nextUnit(sampled);
    m_running = step.keyDown || *m_units != '\0' || m_element >= 0;
    return step;
}

PaddleStep PaddleKeyer::nextUnit(Contacts sampled) {
    PaddleStep step;
    if (m_mode == PaddleMode::Straight) {
        step.watchdogTripped = observe(sampled, true, false);
        step.keyDown = m_closed[Dit];
        return step;
    }
    const bool inElement = *m_units != '\0';
    step.watchdogTripped = observe(sampled, true, inElement);
    if (m_straightDown) {
        if (m_closed[Dah]) {
            step.keyDown = true;
            return step;
        }
        m_straightDown = false;
        m_units = kGapUnit;
    }
    if (*m_units == '\0') {
        const int last = m_element;
        m_element = -1;
        const int chosen = decide(last);
        if (chosen < 0) {
            m_memory[Dit] = m_memory[Dah] = false;
            return step;
        }
        if (m_mode == PaddleMode::Bug && chosen == Dah) {
            m_straightDown = true;
            step.keyDown = true;
            return step;
        }
        begin(chosen, step);
    }
    step.keyDown = *m_units == '1';
    ++m_units;
    return step;
}

void PaddleKeyer::sample(Contacts sampled) {
    if (m_mode == PaddleMode::Straight)
        return;
    observe(sampled, false, m_running);
}

bool PaddleKeyer::idle() const {
    if (m_straightDown || *m_units != '\0')
        return false;
    if (m_mode == PaddleMode::Straight)
        return !m_closed[Dit];
    if (m_mode == PaddleMode::Bug)
        return !m_closed[Dit] && !m_closed[Dah];
    return !wants(Dit) && !wants(Dah);
}

} // namespace keyer
