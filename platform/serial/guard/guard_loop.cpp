#include "platform/serial/guard/guard_loop.h"

#include "platform/serial/guard/program_state.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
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

} // namespace

namespace {

long long monotonicUs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

} // namespace

void run(int port, int socket, pid_t program, unsigned char lines) {
    const unsigned char hello = kReady;
    ::send(socket, &hello, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    ReleaseRule rule(static_cast<long long>(kStoppedBoundMs) * 1000);
    // A tail's end arriving byte by byte: how many of its bytes are still to come.
    int tailBytesDue = 0;
    unsigned long long tailEnd = 0;
    for (;;) {
        pollfd p{socket, POLLIN, 0};
        const int ready = ::poll(&p, 1, rule.nextLookMs(monotonicUs(), kStoppedPollMs));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (ready == 0) {
            // The line first: what the program's state costs to read is read only while a line
            // is at key down.
            const bool down = anyKeyDown(port, lines);
            const ReleaseRule::Release release =
                rule.look(monotonicUs(), down, down && cannotRun(program));
            if (release == ReleaseRule::Release::None)
                continue;
            putKeyUp(port, lines);
            // A tail put off at its end is what the program would have done itself: nothing it
            // keyed has been cut, and it is told only that the lines moved.
            const unsigned char told =
                release == ReleaseRule::Release::Stopped ? kReleasedWhileStopped : kTailEnded;
            ::send(socket, &told, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            continue;
        }
        unsigned char buf[64];
        const ssize_t n = ::read(socket, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // end of file: the program has ended
        for (ssize_t i = 0; i < n; ++i) {
            if (tailBytesDue > 0) {
                tailEnd |= static_cast<unsigned long long>(buf[i])
                           << (8 * (kTailEndBytes - tailBytesDue));
                if (--tailBytesDue == 0)
                    rule.setTailEnd(static_cast<long long>(tailEnd));
                continue;
            }
            if (buf[i] & kStop)
                return;
            if (buf[i] == kTailEnd) {
                tailBytesDue = kTailEndBytes;
                tailEnd = 0;
                continue;
            }
            lines = buf[i];
        }
    }
    putKeyUp(port, lines);
}

} // namespace platform::guard
