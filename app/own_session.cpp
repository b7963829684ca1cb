#include "app/own_session.h"

#include "platform/process/end_signals.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_program = 0;

// Passed on to the program. SIGTSTP (Ctrl+Z) stops the program between two characters with the
// key up, and the stand-in stops with it, so that the shell's job control works as for any other
// program; SIGCONT (fg, bg) lets both go on.
constexpr int kPassedOn[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};

extern "C" void passOn(int sig) {
    const int saved = errno;
    if (g_program > 0)
        ::kill(static_cast<pid_t>(g_program), sig);
    if (sig == SIGTSTP)
        ::raise(SIGSTOP); // the shell sees the job stopped; SIGCONT goes on from here
    errno = saved;
}

// Whether `sig` was ignored when this process started (nohup, a shell's background job): an
// ignored signal stays ignored.
bool ignoredAtStart(int sig) {
    struct sigaction now {};
    return ::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

[[noreturn]] void standIn(pid_t program, const sigset_t& mask) {
    g_program = program;
    struct sigaction action {};
    action.sa_handler = passOn;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : kPassedOn)
        if (!ignoredAtStart(sig))
            ::sigaction(sig, &action, nullptr);
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    int status = 0;
    pid_t ended;
    do {
        ended = ::waitpid(program, &status, 0);
    } while (ended < 0 && errno == EINTR);
    if (ended == program && WIFSIGNALED(status)) {
        // Ends the same way, so that the shell sees what ended the program; without a core dump
        // of its own, which would take the place of the program's.
        platform::EndSignals::endBy(WTERMSIG(status));
    }
    std::_Exit(ended == program && WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

} // namespace

void continueInOwnSession() {
    if (::getsid(0) == ::getpid())
        return;
    const pid_t parent = ::getpid();
    // The signals passed on are blocked until the stand-in's handlers are in place, so that a
    // Ctrl+C in this moment is not lost on either side.
    sigset_t block, before;
    sigemptyset(&block);
    for (int sig : kPassedOn)
        sigaddset(&block, sig);
    ::sigprocmask(SIG_BLOCK, &block, &before);
    const pid_t child = ::fork();
    if (child < 0) {
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        return;
    }
    if (child == 0) {
        ::setsid();
        // A stand-in killed outright still ends the program in order.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        if (::getppid() != parent)
            ::raise(SIGTERM); // the stand-in was gone before the line above
        return;
    }
    standIn(child, before);
}
