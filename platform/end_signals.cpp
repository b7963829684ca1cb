/*
 * Turns SIGTERM, SIGINT, SIGHUP and SIGQUIT into a callback on the Qt event loop. The handler only
 * sets a flag and writes the signal's number to a pipe, whose read end a socket notifier watches.
 * install() must come before an EndSignals is made, which otherwise gets no notifier.
 */
#include "platform/end_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_caught = 0;

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

extern "C" void onEndSignal(int sig) {
    // write() can change errno, so it is put back for the code the signal interrupted.
    const int saved = errno;
    g_caught = 1;
    const unsigned char number = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

} // namespace

bool EndSignals::install() {
    if (g_pipe[0] >= 0)
        return true;
    // Non-blocking at both ends: a full pipe cannot hang the handler, and readSignals() stops once
    // the pipe is empty.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : kEndSignals)
        ::sigaction(sig, &action, nullptr);
    return true;
}

bool EndSignals::caught() {
    return g_caught != 0;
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
