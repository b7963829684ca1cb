#pragma once

#include <cstdint>

namespace keyer {

// How the paddle's two contacts key the line.
// - IambicB: a squeeze keys alternating elements; the opposite contact closed at any moment of
//   an element (already closed at its start too) is remembered, so releasing a squeeze during an
//   element keys that element and one opposite element more.
// - IambicA: a squeeze keys alternating elements; releasing both ends after the element being
//   keyed. Only a contact that closes during an element is remembered.
// - Ultimatic: with both closed, the one closed last repeats.
// - Bug: dots are automatic while the dit contact is closed; the dah contact keys the line as it
//   is (a straight dash), followed by at least one unit up.
// - Straight: the dit contact keys the line as it is.
// In the iambic modes and Ultimatic, a contact that closes during an element (dot and dash
// memory) is keyed after it, even when it opened again before the element ended.
enum class PaddleMode { IambicB, IambicA, Ultimatic, Bug, Straight };

// The two contacts as wired: `dit` the Dit input, `dah` the Dah input, each true when closed.
struct Contacts {
    bool dit = false;
    bool dah = false;
};

// What the line does during the unit that begins.
struct PaddleStep {
    bool keyDown = false;
    // '.' or '-' on the first unit of an element the keyer times itself (every element of the
    // iambic modes and Ultimatic, a bug's dots); 0 otherwise, for a straight key-down too.
    char element = 0;
    // True on the unit at which the watchdog stopped a contact held closed too long.
    bool watchdogTripped = false;
};

// A contact held closed for longer than this stops keying until it opens.
inline constexpr double kPaddleWatchdogSeconds = 5.0;

// The watchdog's bound in units at `wpm` words per minute (a unit is 1.2 s / wpm, the "PARIS"
// word): `seconds` × wpm / 1.2, rounded up, at least 1. A speed of 0 or less counts as 1 wpm.
int paddleWatchdogUnits(int wpm, double seconds = kPaddleWatchdogSeconds);

// The paddle keyer: no clock, no port. It is driven from the keyer's unit loop, one call per
// unit:
//
//     PaddleKeyer paddle(mode, swap, paddleWatchdogUnits(wpm));
//     do {
//         const PaddleStep s = paddle.next(readContacts());   // at the start of each unit
//         setKey(line, s.keyDown);
//         for (int pass = 0; pass < unitCount; ++pass) {      // the unit's busy loop
//             paddle.sample(readContacts());                 // optional, every pass
//             countDown(innerLoopCount());
//         }
//     } while (!paddle.idle());
//
// `next` takes the contacts sampled at the start of a unit and answers the line for that unit:
// a dot is one unit down, a dash three, and one unit up follows each element; the next element
// is decided at the end of that unit up, from the contacts then and what was remembered.
// `sample` may be called any number of times between two `next` calls: it only remembers
// closings (the memories) and openings (which re-arm the watchdog), so that a contact tapped
// and released within a unit is not lost. Without it the contacts are seen once per unit.
// `idle()` is true when no element is under way and nothing is closed or remembered: the loop
// may stop, and the next `next` (after a contact changes) starts at once, on that same unit.
// The watchdog counts the units a contact is seen closed at `next`; past the bound it is taken
// as open (the element under way ends normally; a straight key-down goes up at once) until it
// is seen open.
class PaddleKeyer {
public:
    explicit PaddleKeyer(PaddleMode mode = PaddleMode::IambicB, bool swap = false,
                         int watchdogUnits = paddleWatchdogUnits(20));

    PaddleStep next(Contacts sampled);
    void sample(Contacts sampled);
    bool idle() const;

    // True while a contact is held off by the watchdog.
    bool watchdogHolding() const { return m_tripped[0] || m_tripped[1]; }

    void setWatchdogUnits(int units) { m_watchdogUnits = units < 1 ? 1 : units; }
    int watchdogUnits() const { return m_watchdogUnits; }
    PaddleMode mode() const { return m_mode; }

private:
    enum Contact { Dit = 0, Dah = 1 };
    // Takes in one sample: swap, watchdog, memories, order of closing. `atUnit` for the sample of
    // `next` (it counts for the watchdog), `inElement` while an element's units are under way.
    bool observe(Contacts sampled, bool atUnit, bool inElement);
    bool wants(int contact) const { return m_closed[contact] || m_memory[contact]; }
    // The element to key after `last` (-1: none), or -1 for nothing.
    int decide(int last) const;
    void begin(int contact, PaddleStep& step);
    PaddleStep nextUnit(Contacts sampled);

    PaddleMode m_mode;
    bool m_swap;
    int m_watchdogUnits;

    bool m_closed[2] = {false, false};  // closed as last seen (and not held off)
    bool m_memory[2] = {false, false};  // closed during the element under way
    bool m_tripped[2] = {false, false}; // held off by the watchdog until seen open
    int m_closedUnits[2] = {0, 0};      // units seen closed in a row
    std::uint64_t m_closedAt[2] = {0, 0};
    std::uint64_t m_closings = 0;

    int m_element = -1;          // the element under way (Dit/Dah), -1 for none
    const char* m_units = "";    // its units still to come: '1' down, '0' up
    bool m_straightDown = false; // a straight key-down under way
    bool m_running = false;      // the unit last answered belongs to an element or key-down
};

} // namespace keyer
