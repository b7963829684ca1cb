#include "platform/serial/line_guard.h"

#include "platform/serial/guard/guard_loop.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <initializer_list>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace guard {
extern const unsigned char kImage[];
extern const std::size_t kImageSize;
} // namespace guard

namespace {

// How long an ordered close, or the reaping of a guard that has closed its end, waits for the
// guard to end before it kills it; and how long a kill is waited for (a process frozen by a
// cgroup v1 freezer does not end until it is thawed; it is then left to the system).
constexpr int kStopWaitMs = 200;
// How long a start waits for the new guard to say that it runs. It answers once it is executed;
// one slower than this is taken as running, and its end is heard through the message loop.
constexpr int kReadyWaitMs = 2000;

// Lowest descriptor the guard's descriptors pass through on their way to their places.
constexpr int kAboveGuardFds = 6;

// The guard program in memory, made once: a descriptor that can be executed, or -1 when the
// system refuses (the guard then runs in the forked copy of the program itself). A refusal for
// want of descriptors is not kept: the next start tries again.
int guardImage() {
    static int fd = -1;
    static bool refused = false;
    if (fd >= 0 || refused)
        return fd;
    const int mem = ::memfd_create(guard::kProcessName, MFD_CLOEXEC);
    if (mem < 0) {
        refused = errno != EMFILE && errno != ENFILE && errno != ENOMEM;
        return -1;
    }
    std::size_t done = 0;
    while (done < guard::kImageSize) {
        const ssize_t n = ::write(mem, guard::kImage + done, guard::kImageSize - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(mem);
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    fd = mem;
    return fd;
}

// Waits for `pid` to end, at most `ms` milliseconds. True once it is reaped (or was already).
bool reapWithin(pid_t pid, int ms) {
    for (int waited = 0;; waited += 2) {
        const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD))
            return true;
        if (waited >= ms)
            return false;
        ::usleep(2000);
    }
}

// The rest of this file runs in the forked child: async-signal-safe calls only, as it is forked
// from a program with threads.

[[noreturn]] void setupFailed() {
    ::_exit(guard::kSetupFailedStatus);
}

// Closes every descriptor but the (up to three) in `keep`.
bool closeAllBut(int a, int b, int c) {
    int keep[3] = {a, b, c};
    // Sorted, the absent ones (-1) first.
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (keep[j] < keep[i]) {
                const int t = keep[i];
                keep[i] = keep[j];
                keep[j] = t;
            }
    unsigned from = 0;
    for (int k : keep) {
        if (k < 0)
            continue;
        if (static_cast<unsigned>(k) > from &&
            ::close_range(from, static_cast<unsigned>(k) - 1, 0) != 0)
            return false;
        from = static_cast<unsigned>(k) + 1;
    }
    return ::close_range(from, ~0U, 0) == 0;
}

// Moves `fd` above the places it is bound for, so that placing one cannot close another.
bool liftAbovePlaces(int& fd) {
    if (fd < 0 || fd >= kAboveGuardFds)
        return true;
    const int lifted = ::fcntl(fd, F_DUPFD, kAboveGuardFds);
    if (lifted < 0)
        return false;
    ::close(fd);
    fd = lifted;
    return true;
}

// Nothing of the program's but the port and the socket (and the guard program's image), on the
// descriptors the guard program expects: a guard holding the program's display connection,
// sockets or output would keep them open after the program has gone. Every step is checked: a
// guard that holds something else than the port and the socket guards nothing and would never
// hear the program end, so it ends at once instead (see guard::kSetupFailedStatus).
void placeDescriptors(int port, int socket, int& image) {
    if (!closeAllBut(port, socket, image))
        setupFailed();
    if (!liftAbovePlaces(port) || !liftAbovePlaces(socket) || !liftAbovePlaces(image))
        setupFailed();
    // 0, 1 and 2 on the null device; left closed where there is none (the guard reads and
    // writes nothing of them).
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        for (int std = 0; std <= 2; ++std)
            if (null != std && ::dup2(null, std) != std)
                setupFailed();
        if (null > 2)
            ::close(null);
    }
    if (::dup2(port, guard::kPortFd) != guard::kPortFd ||
        ::dup2(socket, guard::kSocketFd) != guard::kSocketFd)
        setupFailed();
    const int imageFd = guard::kSocketFd + 1;
    if (image >= 0) {
        if (::dup3(image, imageFd, O_CLOEXEC) != imageFd)
            setupFailed();
        image = imageFd;
    }
    if (::close_range(static_cast<unsigned>(kAboveGuardFds), ~0U, 0) != 0)
        setupFailed();
}

// The number in `text` from `at` on, and where it ends.
unsigned long readNumber(const char* text, long n, long& at) {
    unsigned long v = 0;
    while (at < n && text[at] >= '0' && text[at] <= '9')
        v = v * 10 + static_cast<unsigned long>(text[at++] - '0');
    return v;
}

// Gives this copy of the program the guard's command line: the guard's name over the program's
// arguments, as setproctitle does. The arguments' area and the environment's after it (which
// this copy no longer reads) are found in /proc/self/stat (its fields 48 to 51).
void takeCommandLine() {
    const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char stat[2048];
    long n;
    do
        n = ::read(fd, stat, sizeof stat);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    long at = -1;
    for (long i = 0; i < n; ++i)
        if (stat[i] == ')')
            at = i;
    if (at < 0)
        return;
    // The state is field 3, right after the name's ')'.
    ++at;
    unsigned long area[4] = {}; // arguments' start and end, environment's start and end
    for (int field = 3; field <= 51 && at < n; ++field) {
        while (at < n && stat[at] == ' ')
            ++at;
        const unsigned long v = readNumber(stat, n, at);
        while (at < n && stat[at] != ' ')
            ++at;
        if (field >= 48)
            area[field - 48] = v;
    }
    const unsigned long argStart = area[0], argEnd = area[1], envStart = area[2], envEnd = area[3];
    if (argStart == 0 || argEnd <= argStart)
        return;
    const unsigned long room =
        (envStart == argEnd && envEnd > envStart ? envEnd : argEnd) - argStart;
    char* title = reinterpret_cast<char*>(argStart);
    const unsigned long argLength = argEnd - argStart;
    unsigned long i = 0;
    for (; guard::kProcessName[i] && i + 1 < room; ++i)
        title[i] = guard::kProcessName[i];
    for (unsigned long j = i; j < room; ++j)
        title[j] = '\0';
    // With the last byte of the arguments' area not a NUL the system reads the area as one title
    // up to its first NUL, so the command line is the name alone, as the guard program's is.
    if (i + 1 < argLength)
        title[argLength - 1] = ' ';
}

[[noreturn]] void guardChild(int port, int socket, int image, pid_t program) {
    // Out of the program's process group, deaf to the signals a terminal sends: the guard ends
    // when the program has ended, never before it. Ignored signals stay ignored across the exec.
    ::setpgid(0, 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (int sig : {SIGINT, SIGHUP, SIGQUIT, SIGTERM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        ::sigaction(sig, &ignore, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    placeDescriptors(port, socket, image);

    if (image >= 0) {
        char name[sizeof guard::kProcessName];
        for (std::size_t i = 0; i < sizeof name; ++i)
            name[i] = guard::kProcessName[i];
        char* argv[] = {name, nullptr};
        char* envp[] = {nullptr};
        ::fexecve(image, argv, envp);
    }
    // No exec (memory that may not be executed, say): the same loop in this copy of the
    // program, under the guard's name and command line, so that a kill aimed at the program by
    // its name or command line (pkill, pkill -f) passes it by. What it cannot change is its
    // executable: /proc/<pid>/exe is still the program's file, so `killall <path>/VUZaz`, which
    // matches that, reaches this copy (the README says so).
    ::prctl(PR_SET_NAME, guard::kProcessName, 0, 0, 0);
    takeCommandLine();
    guard::run(guard::kPortFd, guard::kSocketFd, program, 0);
    ::_exit(0);
}

// Tells the guard on `socket` when a tail ends (0: none runs), in one write.
void sendTailEnd(int socket, long long us) {
    unsigned char message[1 + guard::kTailEndBytes];
    message[0] = guard::kTailEnd;
    const auto v = static_cast<unsigned long long>(us);
    for (int i = 0; i < guard::kTailEndBytes; ++i)
        message[1 + i] = static_cast<unsigned char>(v >> (8 * i));
    ::send(socket, message, sizeof message, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// The guards of this program, for releaseUnheard.
std::vector<LineGuard*>& allGuards() {
    static std::vector<LineGuard*> guards;
    return guards;
}

} // namespace

LineGuard::LineGuard() {
    allGuards().push_back(this);
}

LineGuard::~LineGuard() {
    stop();
    std::erase(allGuards(), this);
}

bool LineGuard::start(int fd) {
    stop();
    if (fd < 0)
        return false;
    m_fd = fd;
    m_replacing = false;
    m_tailEndUs = 0; // a new port: no tail of the old one runs on it
    return spawn();
}

bool LineGuard::spawn() {
    int ends[2];
    // A socket pair rather than a pipe: writing to a guard that is gone must not raise SIGPIPE,
    // and the guard answers on it.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    // The lines to guard, and a tail that runs, wait in the socket for the guard's first read.
    ::send(ends[0], &m_lines, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (m_tailEndUs != 0)
        sendTailEnd(ends[0], m_tailEndUs);
    const int image = guardImage();
    const pid_t program = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (pid == 0)
        guardChild(m_fd, ends[1], image, program);
    ::close(ends[1]);
    m_socket = ends[0];
    m_pid = pid;
    m_ready = false;
    if (!awaitReady()) {
        end();
        return false;
    }
    if (QCoreApplication::instance()) {
        m_notifier = std::make_unique<QSocketNotifier>(m_socket, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                         [this] { readGuard(); });
    }
    return true;
}

bool LineGuard::awaitReady() {
    for (int waited = 0; waited < kReadyWaitMs && !m_ready; waited += 10) {
        pollfd p{m_socket, POLLIN, 0};
        const int ready = ::poll(&p, 1, 10);
        if (ready <= 0)
            continue; // interrupted, or nothing yet
        // Only the guard's first word can come this early.
        unsigned char word = 0;
        const ssize_t n = ::recv(m_socket, &word, 1, MSG_DONTWAIT);
        if (n == 0)
            return false; // it ended before it ran
        if (n == 1 && word == guard::kReady)
            m_ready = true;
    }
    return true;
}

void LineGuard::readGuard() {
    unsigned char buf[16];
    const ssize_t n = ::recv(m_socket, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == guard::kReady) {
                m_ready = true;
            } else if (buf[i] == guard::kReleasedWhileStopped) {
                if (m_linesMoved)
                    m_linesMoved();
                report(GuardEvent::ReleasedWhileStopped);
            } else if (buf[i] == guard::kTailEnded && m_linesMoved) {
                m_linesMoved();
            }
        }
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    // End of file: the guard has ended on its own. It is reaped, and another takes its place;
    // not after a guard that ended before it ever ran, which would only end again.
    const bool ran = m_ready;
    end();
    if (!ran) {
        report(m_replacing ? GuardEvent::Unprotected : GuardEvent::NotStarted);
        return;
    }
    m_replacing = true;
    report(spawn() ? GuardEvent::Restarted : GuardEvent::Unprotected);
}

void LineGuard::report(GuardEvent event) {
    if (m_report)
        m_report(event);
}

void LineGuard::setLines(bool dtr, bool rts, bool dtrKeysAsserted, bool rtsKeysAsserted) {
    m_lines = static_cast<unsigned char>((dtr ? guard::kDtr : 0) | (rts ? guard::kRts : 0) |
                                         (dtrKeysAsserted ? guard::kDtrKeysAsserted : 0) |
                                         (rtsKeysAsserted ? guard::kRtsKeysAsserted : 0));
    if (m_socket >= 0)
        ::send(m_socket, &m_lines, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void LineGuard::setTailEnd(long long us) {
    if (us == m_tailEndUs)
        return;
    m_tailEndUs = us;
    if (m_socket >= 0)
        sendTailEnd(m_socket, us);
}

void LineGuard::stop() {
    if (m_pid <= 0)
        return;
    m_notifier.reset();
    const unsigned char stopNow = guard::kStop;
    ::send(m_socket, &stopNow, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    end();
}

void LineGuard::end() {
    m_notifier.reset();
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
    // A guard that cannot run (stopped, frozen) must not hold up the program: it is killed,
    // which touches no line either. One that does not end even then is left to the system.
    if (m_pid > 0 && !reapWithin(m_pid, kStopWaitMs)) {
        ::kill(m_pid, SIGKILL);
        reapWithin(m_pid, kStopWaitMs);
    }
    m_pid = -1;
    m_ready = false;
}

bool LineGuard::reportWaiting(bool tailEndToo) {
    for (const LineGuard* g : allGuards()) {
        if (g->m_socket < 0)
            continue;
        unsigned char buf[16];
        const ssize_t n = ::recv(g->m_socket, buf, sizeof buf, MSG_PEEK | MSG_DONTWAIT);
        for (ssize_t i = 0; i < n; ++i)
            if (buf[i] == guard::kReleasedWhileStopped ||
                (tailEndToo && buf[i] == guard::kTailEnded))
                return true;
    }
    return false;
}

bool LineGuard::linesMovedUnheard() {
    return reportWaiting(true);
}

bool LineGuard::releaseUnheard() {
    return reportWaiting(false);
}

} // namespace platform
