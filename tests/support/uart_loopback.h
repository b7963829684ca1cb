#pragma once

#include <QString>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

// One more descriptor of the port, held for the test's length (a reader's, or the keying port's
// stand-in); -1 when it did not open. Open it before anything the test observes.
struct PortDescriptor {
    explicit PortDescriptor(const char* device = "/dev/ttyS0")
        : fd(::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
    ~PortDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    PortDescriptor(const PortDescriptor&) = delete;
    PortDescriptor& operator=(const PortDescriptor&) = delete;
    int fd;
};

// Closes "paddle contacts" on a 8250 UART's own inputs through its loopback mode: with
// TIOCM_LOOP set, OUT2 reads back as DCD and OUT1 as RI (DTR as DSR, RTS as CTS), while DTR and
// RTS still reach the line. Works on a descriptor of its own, opened before anything the test
// observes (every open raises DTR and RTS).
// The port is put back - loopback off, OUT1 off, OUT2 on (the driver's interrupt gate) - by
// `restore`, by the destructor (a failed check returns through it), and, should the test process
// die, by a small child process that waits for it to end.
class UartLoopback {
public:
    explicit UartLoopback(const char* device = "/dev/ttyS0");
    ~UartLoopback();
    UartLoopback(const UartLoopback&) = delete;
    UartLoopback& operator=(const UartLoopback&) = delete;

    // True when the device opened and reads back in loopback; else `why()` says what failed.
    bool ok() const { return m_on; }
    QString why() const { return m_why; }

    // Asserts (true) or clears DCD / RI as read back on the port.
    void setDcd(bool asserted);
    void setRi(bool asserted);
    // The port's status word (TIOCMGET), -1 when it cannot be read.
    int status() const;
    void restore();

private:
    void setOut(int bit, bool on);

    int m_fd = -1;
    bool m_on = false;
    QString m_why;
    int m_pipe = -1; // write end: its close lets the keeper restore the port and leave
    pid_t m_keeper = -1;
};
