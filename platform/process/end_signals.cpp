#include "platform/process/end_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {
namespace {

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_caught = 0; // the first end signal caught

// Handled through the same pipe: SIGTSTP (Ctrl+Z, passed on by the stand-in) stops the program
// between two characters.
constexpr int kHandled[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGTSTP};

extern "C" void onEndSignal(int sig) {
    const int saved = errno;
    if (sig != SIGTSTP && g_caught == 0)
        g_caught = sig;
    const unsigned char number = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

} // namespace

bool EndSignals::install() {
    if (g_pipe[0] >= 0)
        return true;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : kHandled) {
        // A signal ignored when the program started (nohup, a background job) stays ignored.
        struct sigaction before {};
        if (::sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(sig, &action, nullptr);
    }
    return true;
}

bool EndSignals::caught() {
    return g_caught != 0;
}

int EndSignals::caughtSignal() {
    return g_caught;
}

void EndSignals::endBy(int sig) {
    // The closing steps have run: the program now ends by the signal itself, as the shell
    // expects (a loop that starts it again stops on Ctrl+C). No core dump for a SIGQUIT that has
    // been handled in order.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(sig);
}

EndSignals::EndSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
    if (g_pipe[0] < 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readSignals(); });
}

EndSignals::~EndSignals() = default;

void EndSignals::readSignals() {
    unsigned char number = 0;
    while (::read(g_pipe[0], &number, 1) == 1) {
        if (m_onSignal)
            m_onSignal(number);
    }
}

} // namespace platform
