#pragma once

#include <string>

namespace platform {

// The keyer times its elements with busy loops on the user-interface thread, so other programs
// that take the processor stretch them. The thread therefore asks the system for the lowest nice
// value it is granted, for itself and, when the process leads its own session (the program starts
// itself in one), for that session's autogroup. A refusal is never an error: the thread keeps
// what it has.
//
// Measured under two CPU-bound programs on two cores, that keeps the unit within 1% of its idle
// length with the idle spread. Two other candidates were rejected: SCHED_FIFO while a character
// is keyed keeps the speed too, but the kernel's fair server takes 50 ms of every second from it
// for time-shared programs, which stretches an element by a whole unit (and a busy real-time
// thread holds the display off its processor); SCHED_DEADLINE hung the thread for good on a
// virtual machine here once its budget overran.

// The policy the keying thread runs with while a character is keyed.
enum class CharacterPolicy {
    Normal, // the thread's ordinary time-sharing policy
    Fifo,   // SCHED_FIFO at `rtPriority`
};

// What a request may ask for: nothing, the lowest nice value granted, or that and SCHED_FIFO
// while a character is keyed (for benchmarks that compare the two).
enum class PriorityRequest { None, Nice, NiceAndFifo };

// How far the granted scheduling keeps other programs from slowing the keying down.
enum class KeyingProtection {
    None,       // nothing granted: every busy program slows it down
    OwnSession, // the thread's nice value only, while the system shares the processor between
                // sessions first: programs of other sessions still slow it down
    Full,       // against every other time-shared program
};

struct KeyingScheduling {
    int nice = 0;
    int sessionNice = 0;     // the nice value of the thread's autogroup
    bool autogroups = false; // the system shares the processor between sessions first
    CharacterPolicy character = CharacterPolicy::Normal;
    int rtPriority = 0;

    // For the operator, e.g. "nice -20, real-time FIFO 10 while a character is keyed".
    std::string text() const;
    KeyingProtection protection() const;
    // The level and, in plain words, whether keying is protected against other programs:
    // "nice -20 (session -20); keying protected against other programs".
    std::string summary() const;
};

// The real-time priority asked for a FIFO-scheduled character: above every time-shared program,
// below the kernel's interrupt threads (50).
constexpr int kFifoPriority = 10;

// Asks for `request` for the calling thread, applies the nice value that is granted and
// remembers the result for keyingScheduling(). Never throws and prints nothing.
KeyingScheduling requestKeyingPriority(PriorityRequest request = PriorityRequest::Nice);

// What the last request granted; the thread's ordinary scheduling before any request.
const KeyingScheduling& keyingScheduling();

// The scope of one keyed character: switches the calling thread to the granted per-character
// policy and back to its time-sharing policy and nice value when it ends. When the switch is
// refused at this moment, the character is keyed with the nice value alone.
class CharacterScheduling {
public:
    explicit CharacterScheduling(const KeyingScheduling& scheduling = keyingScheduling());
    ~CharacterScheduling();
    CharacterScheduling(const CharacterScheduling&) = delete;
    CharacterScheduling& operator=(const CharacterScheduling&) = delete;

    bool raised() const { return m_raised; }

private:
    KeyingScheduling m_scheduling;
    bool m_raised = false;
};

} // namespace platform
