#pragma once

#include "platform/serial/guard_event.h"

#include <functional>
#include <memory>

#include <sys/types.h>

class QSocketNotifier;

namespace platform {

// A small process that outlives the program to put the keying lines at key up. The lines keep
// their level after the port is closed (HUPCL is cleared), so a program that ends while a line is
// held down (killed, crashed, its display gone) would leave the transmitter keyed for good.
//
// The guard is forked with the port's descriptor and one end of a socket whose other end only the
// program holds, and runs as a program of its own (see guard/guard_main.cpp), under its own name
// and command line, in a process group of its own and deaf to the terminal's signals: a kill aimed
// at the program or its terminal does not reach it. When the program ends in any way, the kernel
// closes the program's end, and the guard puts the lines it was last told about at key up. It
// also puts them up when the program is stopped or frozen with a line at key down for longer than
// a bound. The program hears at once, through the same socket, when the guard has gone, and starts
// another. The program never waits for the guard without a bound: a guard that does not answer in
// time is killed.
class LineGuard {
public:
    LineGuard();
    ~LineGuard();
    LineGuard(const LineGuard&) = delete;
    LineGuard& operator=(const LineGuard&) = delete;

    // Starts a guard for the open terminal `fd` and waits a short while for it to say that it
    // runs. Returns false (and guards nothing) when the socket or the process cannot be made, or
    // the guard ended before it ran (its descriptors could not be set up).
    bool start(int fd);
    // The lines to put at key up when the program ends: DTR, RTS, or both; and for each whether
    // key down is the line asserted (key up then clears it) or cleared (key up sets it).
    void setLines(bool dtr, bool rts, bool dtrKeysAsserted = false, bool rtsKeysAsserted = false);
    // A PTT tail runs and ends at `us` (microseconds on CLOCK_MONOTONIC; 0: none runs): the key
    // is up and only the tail holds PTT. Should the program be unable to run then, the guard puts
    // the lines at rest at that time. Kept across restarts of the guard.
    void setTailEnd(long long us);
    // Ends the guard without touching the lines and reaps it: the port is being closed in order.
    // A guard that does not end at once (stopped, say) is killed after a short wait.
    void stop();
    // Where the guard's events go (called from the message loop).
    void setReport(std::function<void(GuardEvent)> report) { m_report = std::move(report); }
    // Told, before any report, whenever the guard has moved the lines (a release while the
    // program was stopped, or a tail it ended): they are no longer where the program put them.
    void setOnLinesMoved(std::function<void()> moved) { m_linesMoved = std::move(moved); }

    bool running() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // Whether a guard has put the lines at key up because the program was stopped or frozen, and
    // the program has not heard of it yet (the event waits in the guard's socket). Asked between
    // two elements, so that the character in progress ends as soon as the program runs again; a
    // look at the socket that takes nothing from it.
    static bool releaseUnheard();
    // Whether a guard has moved the lines (releaseUnheard, or a tail ended) and the program has
    // not heard of it yet.
    static bool linesMovedUnheard();

private:
    // Whether a guard's socket holds, unread, the report that it put the key up while the
    // program was stopped, or with `tailEndToo` also that it put PTT off at a tail's end.
    static bool reportWaiting(bool tailEndToo);
    bool spawn();
    // Waits, with a bound, for the new guard's first word. False when it ended first.
    bool awaitReady();
    void readGuard();
    // Closes the program's end and reaps the guard, killing it when it does not end in time.
    void end();
    void report(GuardEvent event);

    int m_fd = -1;     // the port
    int m_socket = -1; // the program's end
    pid_t m_pid = -1;
    bool m_ready = false;     // the guard has said that it runs
    bool m_replacing = false; // the guard is a replacement for one that ended on its own
    unsigned char m_lines = 0;
    long long m_tailEndUs = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void(GuardEvent)> m_report;
    std::function<void()> m_linesMoved;
};

} // namespace platform
