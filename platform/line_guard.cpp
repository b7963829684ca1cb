#include "platform/line_guard.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr unsigned char kDtr = 1;
constexpr unsigned char kRts = 2;
constexpr unsigned char kStop = 0x80; // the port is closed in order: touch nothing

// Closes every descriptor from `from` on except `keepA` and `keepB`.
void closeAllBut(int from, int keepA, int keepB) {
    const int low = keepA < keepB ? keepA : keepB;
    const int high = keepA < keepB ? keepB : keepA;
    if (from < low)
        ::close_range(static_cast<unsigned>(from), static_cast<unsigned>(low - 1), 0);
    if (low + 1 < high)
        ::close_range(static_cast<unsigned>(low + 1), static_cast<unsigned>(high - 1), 0);
    ::close_range(static_cast<unsigned>(high + 1), ~0U, 0);
}

// The guard process. Async-signal-safe calls only: it is forked from a program with threads.
[[noreturn]] void guardMain(int port, int pipe, unsigned char lines) {
    // Out of the program's process group, deaf to the signals a terminal sends: the guard ends
    // when the program has ended, never before it.
    ::setpgid(0, 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (int sig : {SIGINT, SIGHUP, SIGQUIT, SIGTERM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        ::sigaction(sig, &ignore, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::prctl(PR_SET_NAME, "vuzAZ guard", 0, 0, 0);

    // Nothing of the program's but the port and the pipe: a guard holding the program's display
    // connection, sockets or output would keep them open after the program has gone.
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    closeAllBut(3, port, pipe);

    for (;;) {
        unsigned char b = 0;
        const ssize_t n = ::read(pipe, &b, 1);
        if (n == 1) {
            if (b & kStop)
                ::_exit(0);
            lines = b;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break; // end of file: the program has ended
    }
    int bits = 0;
    if (lines & kDtr)
        bits |= TIOCM_DTR;
    if (lines & kRts)
        bits |= TIOCM_RTS;
    if (bits)
        ::ioctl(port, TIOCMBIS, &bits); // set = asserted = key up
    ::_exit(0);
}

} // namespace

LineGuard::~LineGuard() {
    stop();
}

bool LineGuard::start(int fd) {
    stop();
    if (fd < 0)
        return false;
    int ends[2];
    // A socket pair rather than a pipe: writing to a guard that is gone must not raise SIGPIPE.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (pid == 0) {
        ::close(ends[0]);
        guardMain(fd, ends[1], m_lines);
    }
    ::close(ends[1]);
    m_pipe = ends[0];
    m_pid = pid;
    return true;
}

void LineGuard::setLines(bool dtr, bool rts) {
    m_lines = static_cast<unsigned char>((dtr ? kDtr : 0) | (rts ? kRts : 0));
    if (m_pipe >= 0)
        ::send(m_pipe, &m_lines, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void LineGuard::stop() {
    if (m_pid <= 0)
        return;
    const unsigned char stopNow = kStop;
    ::send(m_pipe, &stopNow, 1, MSG_NOSIGNAL);
    ::close(m_pipe);
    m_pipe = -1;
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

} // namespace platform
