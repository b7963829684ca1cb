#pragma once

#include "platform/guard_event.h"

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
// also puts them up when the program is stopped with a line at key down for longer than a bound.
// The program hears at once, through the same socket, when the guard has gone, and starts another.
class LineGuard {
public:
    LineGuard();
    ~LineGuard();
    LineGuard(const LineGuard&) = delete;
    LineGuard& operator=(const LineGuard&) = delete;

    // Starts a guard for the open terminal `fd`. Returns false (and guards nothing) when the
    // socket or the process cannot be made.
    bool start(int fd);
    // The lines to put at key up when the program ends: DTR, RTS, or both; and for each whether
    // key down is the line asserted (key up then clears it) or cleared (key up sets it).
    void setLines(bool dtr, bool rts, bool dtrKeysAsserted = false, bool rtsKeysAsserted = false);
    // Ends the guard without touching the lines and reaps it: the port is being closed in order.
    // A guard that does not end at once (stopped, say) is killed after a short wait.
    void stop();
    // Where the guard's events go (called from the message loop).
    void setReport(std::function<void(GuardEvent)> report) { m_report = std::move(report); }

    bool running() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

private:
    bool spawn();
    void readGuard();
    void report(GuardEvent event);

    int m_fd = -1;     // the port
    int m_socket = -1; // the program's end
    pid_t m_pid = -1;
    unsigned char m_lines = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void(GuardEvent)> m_report;
};

} // namespace platform
