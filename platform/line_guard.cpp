#include "platform/line_guard.h"

#include "platform/guard/guard_loop.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <initializer_list>

#include <fcntl.h>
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

// How long an ordered close waits for the guard to end before it kills it.
constexpr int kStopWaitMs = 200;

// The guard program in memory, made once: a descriptor that can be executed, or -1 when the
// system refuses (the guard then runs in the forked copy of the program itself).
int guardImage() {
    static const int fd = [] {
        const int mem = ::memfd_create(guard::kProcessName, MFD_CLOEXEC);
        if (mem < 0)
            return -1;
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
        return mem;
    }();
    return fd;
}

// The forked child. Async-signal-safe calls only: it is forked from a program with threads.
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

    // Nothing of the program's but the port and the socket, on the descriptors the guard program
    // expects: a guard holding the program's display connection, sockets or output would keep
    // them open after the program has gone.
    const int high = 10;
    const int portCopy = ::fcntl(port, F_DUPFD, high);
    const int socketCopy = ::fcntl(socket, F_DUPFD, high);
    const int imageCopy = image >= 0 ? ::fcntl(image, F_DUPFD_CLOEXEC, high) : -1;
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    ::dup2(portCopy, guard::kPortFd);
    ::dup2(socketCopy, guard::kSocketFd);
    const int imageFd = guard::kSocketFd + 1;
    if (imageCopy >= 0)
        ::dup3(imageCopy, imageFd, O_CLOEXEC);
    ::close_range(static_cast<unsigned>(imageCopy >= 0 ? imageFd + 1 : imageFd), ~0U, 0);

    if (imageCopy >= 0) {
        char name[sizeof guard::kProcessName];
        for (std::size_t i = 0; i < sizeof name; ++i)
            name[i] = guard::kProcessName[i];
        char* argv[] = {name, nullptr};
        char* envp[] = {nullptr};
        ::fexecve(imageFd, argv, envp);
    }
    // No exec: the same loop in this copy of the program, under the guard's name at least.
    ::prctl(PR_SET_NAME, guard::kProcessName, 0, 0, 0);
    guard::run(guard::kPortFd, guard::kSocketFd, program, 0);
    ::_exit(0);
}

} // namespace

LineGuard::LineGuard() = default;

LineGuard::~LineGuard() {
    stop();
}

bool LineGuard::start(int fd) {
    stop();
    if (fd < 0)
        return false;
    m_fd = fd;
    return spawn();
}

bool LineGuard::spawn() {
    int ends[2];
    // A socket pair rather than a pipe: writing to a guard that is gone must not raise SIGPIPE,
    // and the guard answers on it.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    // The lines to guard wait in the socket for the guard's first read.
    ::send(ends[0], &m_lines, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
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
    if (QCoreApplication::instance()) {
        m_notifier = std::make_unique<QSocketNotifier>(m_socket, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                         [this] { readGuard(); });
    }
    return true;
}

void LineGuard::readGuard() {
    unsigned char buf[16];
    const ssize_t n = ::recv(m_socket, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
        for (ssize_t i = 0; i < n; ++i)
            if (buf[i] == guard::kReleasedWhileStopped)
                report(GuardEvent::ReleasedWhileStopped);
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    // End of file: the guard has ended on its own. It is reaped, and another takes its place.
    m_notifier.reset();
    ::close(m_socket);
    m_socket = -1;
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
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

void LineGuard::stop() {
    if (m_pid <= 0)
        return;
    m_notifier.reset();
    const unsigned char stopNow = guard::kStop;
    ::send(m_socket, &stopNow, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(m_socket);
    m_socket = -1;
    // A guard that cannot run (stopped) must not hold up the close: it is killed, which touches
    // no line either.
    bool reaped = false;
    for (int waited = 0; waited < kStopWaitMs && !reaped; waited += 2) {
        const pid_t r = ::waitpid(m_pid, nullptr, WNOHANG);
        reaped = r == m_pid || (r < 0 && errno == ECHILD);
        if (!reaped)
            ::usleep(2000);
    }
    if (!reaped) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    m_pid = -1;
}

} // namespace platform
