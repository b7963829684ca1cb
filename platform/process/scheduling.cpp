#include "platform/process/scheduling.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

pid_t threadId() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

int currentNice() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(threadId()));
    return errno == 0 ? nice : 0;
}

// Lowers the calling thread's nice value as far as it is allowed (CAP_SYS_NICE, or RLIMIT_NICE
// for an unprivileged user); never raises it.
int lowestNice() {
    const int now = currentNice();
    for (int nice = -20; nice < now; ++nice)
        if (setpriority(PRIO_PROCESS, static_cast<id_t>(threadId()), nice) == 0)
            return nice;
    return now;
}

bool writeSessionNice(int nice) {
    std::FILE* file = std::fopen("/proc/self/autogroup", "w");
    if (!file)
        return false;
    const bool written = std::fprintf(file, "%d", nice) > 0;
    // The kernel refuses a value it does not grant when the text is flushed.
    return std::fclose(file) == 0 && written;
}

// With autogroups, the scheduler first shares the processor between sessions and only then
// between the threads of one session by their nice values: a session's own nice value, in
// /proc/self/autogroup, is lowered the same way, but only for a session the program leads. The
// session of a shell or a desktop is left alone: lowering it would favour every program in it
// over all other sessions, and it would outlive the program. Returns the value, or 0 when the
// session is left alone or there are no autogroups.
int lowestSessionNice(int nice) {
    if (::getsid(0) != ::getpid())
        return 0;
    std::FILE* file = std::fopen("/proc/self/autogroup", "r");
    if (!file)
        return 0;
    int now = 0;
    const bool read = std::fscanf(file, "/autogroup-%*d nice %d", &now) == 1;
    std::fclose(file);
    if (!read)
        return 0;
    for (int wanted = nice; wanted < now; ++wanted) {
        // The session and its autogroup end with the program: nothing to give back.
        if (writeSessionNice(wanted))
            return wanted;
    }
    return now;
}

// Whether the scheduler shares the processor between sessions (autogroups) before it shares it
// between the programs of one session.
bool autogroupsActive() {
    std::FILE* file = std::fopen("/proc/sys/kernel/sched_autogroup_enabled", "r");
    if (!file)
        return false;
    int enabled = 0;
    const bool read = std::fscanf(file, "%d", &enabled) == 1;
    std::fclose(file);
    return read && enabled != 0;
}

KeyingScheduling& current() {
    static KeyingScheduling scheduling = [] {
        KeyingScheduling s;
        s.nice = currentNice();
        s.autogroups = autogroupsActive();
        return s;
    }();
    return scheduling;
}

} // namespace

std::string KeyingScheduling::text() const {
    std::string text = "nice " + std::to_string(nice);
    if (sessionNice != 0)
        text += " (session " + std::to_string(sessionNice) + ")";
    return text;
}

KeyingProtection KeyingScheduling::protection() const {
    // Ordinary programs run at nice 0: only a lower value lets the keying go first.
    if (nice >= 0)
        return KeyingProtection::None;
    if (autogroups && sessionNice >= 0)
        return KeyingProtection::OwnSession;
    return KeyingProtection::Full;
}

std::string KeyingScheduling::summary() const {
    switch (protection()) {
    case KeyingProtection::None:
        return text() + "; no priority granted: keying NOT protected, other programs slow it down "
                        "(README: Granting keying priority)";
    case KeyingProtection::OwnSession:
        return text() + "; keying protected only within its own session, NOT against programs of "
                        "other sessions (README: Granting keying priority)";
    case KeyingProtection::Full:
        break;
    }
    return text() + "; keying protected against other programs";
}

KeyingScheduling requestKeyingPriority(PriorityRequest request) {
    KeyingScheduling s;
    s.autogroups = autogroupsActive();
    s.nice = request == PriorityRequest::None ? currentNice() : lowestNice();
    if (request != PriorityRequest::None)
        s.sessionNice = lowestSessionNice(s.nice);
    current() = s;
    return s;
}

const KeyingScheduling& keyingScheduling() {
    return current();
}

} // namespace platform
