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
// thread holds the display off its processor; bench_keying --priority fifo compares the two);
// SCHED_DEADLINE hung the thread for good on a virtual machine here once its budget overran.

// What a request may ask for: nothing (for benchmarks), or the lowest nice value granted.
enum class PriorityRequest { None, Nice };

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

    // For the operator, e.g. "nice -20 (session -20)".
    std::string text() const;
    KeyingProtection protection() const;
    // The level and, in plain words, whether keying is protected against other programs:
    // "nice -20 (session -20); keying protected against other programs".
    std::string summary() const;
};

// Asks for `request` for the calling thread, applies the nice value that is granted and
// remembers the result for keyingScheduling(). Never throws and prints nothing.
KeyingScheduling requestKeyingPriority(PriorityRequest request = PriorityRequest::Nice);

// What the last request granted; the thread's ordinary scheduling before any request.
const KeyingScheduling& keyingScheduling();

} // namespace platform
