/*
 * Puts a UART into loopback so that its OUT1 and OUT2 outputs act as RI and DCD inputs, and undoes
 * this however the test ends. The constructor forks a keeper that blocks on a pipe before it
 * touches the port, then proves that the loopback works. restore() resets the port, closes the
 * pipe and reaps the keeper; if the process dies instead, the kernel closes the pipe and the
 * keeper does the reset.
 */
#include "uart_loopback.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The modem-control bits the kernel's asm-generic termios defines; not in every libc header.
constexpr int kOut1 = 0x2000;
constexpr int kOut2 = 0x4000;
constexpr int kLoop = 0x8000;

void putBack(int fd) {
    int loop = kLoop | kOut1;
    ::ioctl(fd, TIOCMBIC, &loop);
    int out2 = kOut2;
    ::ioctl(fd, TIOCMBIS, &out2);
}

} // namespace

UartLoopback::UartLoopback(const char* device) {
    m_fd = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        m_why =
            QStringLiteral("%1 cannot be opened: %2")
                .arg(QString::fromLocal8Bit(device), QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    int fds[2];
    // Close-on-exec matters for the write end: a program started by the test would otherwise hold
    // it open and keep the keeper waiting.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        m_why = QStringLiteral("no pipe for the keeper");
        return;
    }
    m_keeper = ::fork();
    if (m_keeper == 0) {
        // The keeper: waits for the test's end of the pipe to close, however that happens.
        ::close(fds[1]);
        char c;
        while (::read(fds[0], &c, 1) < 0 && errno == EINTR) {
        }
        putBack(m_fd);
        ::_exit(0);
    }
    ::close(fds[0]);
    if (m_keeper < 0) {
        ::close(fds[1]);
        m_why = QStringLiteral("no keeper process");
        return;
    }
    m_pipe = fds[1];
    int loop = kLoop;
    int s = 0;
    // The bit is read back as well, since a driver may accept the request and ignore it.
    if (::ioctl(m_fd, TIOCMBIS, &loop) != 0 || ::ioctl(m_fd, TIOCMGET, &s) != 0 || !(s & kLoop)) {
        m_why = QStringLiteral("the UART refuses its loopback mode");
        restore();
        return;
    }
    // OUT2 must read back as DCD, or this is no 8250 loopback.
    setOut(kOut2, false);
    // Both levels are checked: a DCD stuck high or low would pass a single look.
    const int without = status();
    setOut(kOut2, true);
    const int with = status();
    if (without < 0 || with < 0 || (without & TIOCM_CAR) || !(with & TIOCM_CAR)) {
        m_why = QStringLiteral("OUT2 does not read back as DCD in loopback");
        restore();
        return;
    }
    m_on = true;
}

UartLoopback::~UartLoopback() {
    restore();
    if (m_fd >= 0)
        ::close(m_fd);
}

void UartLoopback::setOut(int bit, bool on) {
    if (m_fd >= 0)
        ::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bit);
}

void UartLoopback::setDcd(bool asserted) {
    setOut(kOut2, asserted);
}

void UartLoopback::setRi(bool asserted) {
    setOut(kOut1, asserted);
}

int UartLoopback::status() const {
    int s = 0;
    return m_fd >= 0 && ::ioctl(m_fd, TIOCMGET, &s) == 0 ? s : -1;
}

void UartLoopback::restore() {
    if (m_fd >= 0)
        putBack(m_fd);
    m_on = false;
    // Closing comes before the wait, which would otherwise never end. The keeper resets the port
    // once more, which changes nothing.
    if (m_pipe >= 0) {
        ::close(m_pipe);
        m_pipe = -1;
    }
    if (m_keeper > 0) {
        while (::waitpid(m_keeper, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_keeper = -1;
    }
}
