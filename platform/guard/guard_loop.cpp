/*
 * Watches the program over a socket and puts its keying lines at key up when it ends without a
 * stop byte, or stays stopped too long with a key down. run() turns on poll: received bytes update
 * the guarded lines, a timeout checks the process state in /proc, and end of file leads to the
 * final release.
 */
#include "platform/guard/guard_loop.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace platform::guard {
namespace {

struct Line {
    unsigned char guarded;
    unsigned char keysAsserted;
    int bit;
};
constexpr Line kLines[] = {{kDtr, kDtrKeysAsserted, TIOCM_DTR},
                           {kRts, kRtsKeysAsserted, TIOCM_RTS}};

void putKeyUp(int port, unsigned char lines) {
    int set = 0;
    int clear = 0;
    for (const Line& l : kLines) {
        if (!(lines & l.guarded))
            continue;
        (lines & l.keysAsserted ? clear : set) |= l.bit;
    }
    if (set)
        ::ioctl(port, TIOCMBIS, &set);
    if (clear)
        ::ioctl(port, TIOCMBIC, &clear);
}

bool anyKeyDown(int port, unsigned char lines) {
    int now = 0;
    // A port whose lines cannot be read counts as key up, so run() makes no release during a stop.
    if (::ioctl(port, TIOCMGET, &now) != 0)
        return false;
    for (const Line& l : kLines) {
        if (!(lines & l.guarded))
            continue;
        const bool asserted = (now & l.bit) != 0;
        if (asserted == ((lines & l.keysAsserted) != 0))
            return true;
    }
    return false;
}

// "/proc/<pid>/stat" without the formatting functions, which are not async-signal-safe.
void statPath(pid_t pid, char* out) {
    const char head[] = "/proc/";
    char* p = out;
    for (const char* h = head; *h; ++h)
        *p++ = *h;
    char digits[24];
    int n = 0;
    // Digits come out lowest first and are copied back in reverse: 120 is stored as 0, 2, 1. The n
    // == 0 test lets zero yield one digit.
    for (unsigned long v = static_cast<unsigned long>(pid); n == 0 || v > 0; v /= 10)
        digits[n++] = static_cast<char>('0' + v % 10);
    while (n > 0)
        *p++ = digits[--n];
    const char tail[] = "/stat";
    for (const char* t = tail; *t; ++t)
        *p++ = *t;
    *p = '\0';
}

// Whether `pid` is stopped by a signal or by a tracer: the state field after the name, which is
// closed by the last ')' of the line.
bool stopped(pid_t pid) {
    char path[48];
    statPath(pid, path);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n <= 0)
        return false;
    ssize_t close = -1;
    for (ssize_t i = 0; i < n; ++i)
        if (buf[i] == ')')
            close = i;
    if (close < 0 || close + 2 >= n)
        return false;
    const char state = buf[close + 2];
    return state == 'T' || state == 't';
}

} // namespace

void run(int port, int socket, pid_t program, unsigned char lines) {
    int stoppedMs = 0;
    bool released = false; // already released during this stop
    for (;;) {
        pollfd p{socket, POLLIN, 0};
        const int ready = ::poll(&p, 1, kStoppedPollMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (ready == 0) {
            if (!stopped(program)) {
                stoppedMs = 0;
                released = false;
                continue;
            }
            // The time counts only while a key is down, and one release is enough until the
            // program runs again.
            if (released || !anyKeyDown(port, lines)) {
                stoppedMs = 0;
                continue;
            }
            // At 50 ms a poll, the bound of 1000 ms is reached at the twentieth timeout.
            stoppedMs += kStoppedPollMs;
            if (stoppedMs >= kStoppedBoundMs) {
                putKeyUp(port, lines);
                released = true;
                const unsigned char told = kReleasedWhileStopped;
                ::send(socket, &told, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            continue;
        }
        unsigned char buf[64];
        const ssize_t n = ::read(socket, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // end of file: the program has ended
        // Each byte replaces the whole set of lines, so the newest one holds; a stop byte returns
        // at once, past the release below.
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] & kStop)
                return;
            lines = buf[i];
        }
    }
    putKeyUp(port, lines);
}

} // namespace platform::guard
