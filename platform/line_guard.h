#pragma once

#include <sys/types.h>

namespace platform {

// A small process that outlives the program to put the keying lines at key up. The lines keep
// their level after the port is closed (HUPCL is cleared), so a program that ends while a line is
// held down (killed, crashed, its display gone) would leave the transmitter keyed for good.
//
// The guard is forked with the port's descriptor and the reading end of a pipe whose writing end
// only the program holds. It waits on the pipe; when the program ends in any way, the kernel
// closes the writing end, the guard sets (asserts) the lines it was last told about, which is key
// up, and exits. It leaves its process group so that a Ctrl+C or hang-up of the terminal cannot
// end it first. Only async-signal-safe calls are made in the forked child.
class LineGuard {
public:
    LineGuard() = default;
    ~LineGuard();
    LineGuard(const LineGuard&) = delete;
    LineGuard& operator=(const LineGuard&) = delete;

    // Starts a guard for the open terminal `fd`. Returns false (and guards nothing) when the pipe
    // or the process cannot be made.
    bool start(int fd);
    // The lines to set when the program ends: DTR, RTS, or both.
    void setLines(bool dtr, bool rts);
    // Ends the guard without touching the lines and waits for it: the port is being closed in
    // order.
    void stop();

    bool running() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

private:
    int m_pipe = -1; // writing end
    pid_t m_pid = -1;
    unsigned char m_lines = 0;
};

} // namespace platform
