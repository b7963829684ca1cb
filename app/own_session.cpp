#include "app/own_session.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_program = 0;

constexpr int kPassedOn[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

extern "C" void passOn(int sig) {
    if (g_program > 0)
        ::kill(static_cast<pid_t>(g_program), sig);
}

[[noreturn]] void standIn(pid_t program, const sigset_t& mask) {
    g_program = program;
    struct sigaction action {};
    action.sa_handler = passOn;
    sigemptyset(&action.sa_mask);
    for (int sig : kPassedOn)
        ::sigaction(sig, &action, nullptr);
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    int status = 0;
    pid_t ended;
    do {
        ended = ::waitpid(program, &status, 0);
    } while (ended < 0 && errno == EINTR);
    if (ended == program && WIFSIGNALED(status)) {
        // Ends the same way, so that the shell sees what ended the program.
        const int sig = WTERMSIG(status);
        ::signal(sig, SIG_DFL);
        ::raise(sig);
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
