#include "platform/serial/paddle_input.h"

#include "platform/serial/serial_port_backend.h"

#include <QMetaObject>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <linux/serial.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

int paddleInputBit(settings::PaddleInput input) {
    switch (input) {
    case settings::PaddleInput::CTS:
        return TIOCM_CTS;
    case settings::PaddleInput::DCD:
        return TIOCM_CAR;
    case settings::PaddleInput::RI:
        return TIOCM_RNG;
    case settings::PaddleInput::DSR:
        break;
    }
    return TIOCM_DSR;
}

PaddleWiring PaddleWiring::from(const settings::PaddleSettings& s) {
    return {paddleInputBit(s.dit), paddleInputBit(s.dah),
            s.closed == settings::PaddleClosedLevel::Asserted};
}

keyer::Contacts contactsOf(int status, const PaddleWiring& wiring) {
    const auto closed = [&](int bit) { return ((status & bit) != 0) == wiring.closedAsserted; };
    return {closed(wiring.ditBit), closed(wiring.dahBit)};
}

PaddleReader::PaddleReader(const PaddleWiring& wiring) : m_wiring(wiring) {}

PaddleReader::~PaddleReader() {
    close();
}

void PaddleReader::attach(int fd) {
    close();
    m_fd = fd;
    m_owned = false;
    m_failed = false;
}

bool PaddleReader::open(const QString& port, settings::PaddleSupply supply) {
    close();
    const QByteArray path = devicePathForPort(port).toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::ioctl(fd, TIOCEXCL);
    // The open raised both outputs: the supply stays up, the other goes down.
    int up = supply == settings::PaddleSupply::DTR   ? TIOCM_DTR
             : supply == settings::PaddleSupply::RTS ? TIOCM_RTS
                                                     : 0;
    int down = (TIOCM_DTR | TIOCM_RTS) & ~up;
    if (up)
        ::ioctl(fd, TIOCMBIS, &up);
    ::ioctl(fd, TIOCMBIC, &down);
    m_fd = fd;
    m_owned = true;
    m_failed = false;
    return true;
}

void PaddleReader::close() {
    if (m_owned && m_fd >= 0) {
        // The device is given back as it was found: open to others (root ignores the flag, and
        // it outlives this descriptor while another holds the device).
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
    }
    m_fd = -1;
    m_owned = false;
}

keyer::Contacts PaddleReader::read() {
    int status = 0;
    if (m_fd < 0 || ::ioctl(m_fd, TIOCMGET, &status) != 0) {
        m_failed = true;
        return {};
    }
    m_failed = false;
    return contactsOf(status, m_wiring);
}

namespace {

// Wakes the watch thread out of TIOCMIWAIT: a signal of its own with a handler that does
// nothing, installed without SA_RESTART so that the wait returns EINTR.
int wakeSignal() {
    static const int sig = [] {
        const int s = SIGRTMIN + 3;
        struct sigaction sa = {};
        sa.sa_handler = [](int) {};
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        ::sigaction(s, &sa, nullptr);
        return s;
    }();
    return sig;
}

// The status lines of `mask` now, -1 when they cannot be read.
int statusOf(int fd, int mask) {
    int s = 0;
    return ::ioctl(fd, TIOCMGET, &s) == 0 ? (s & mask) : -1;
}

// The driver's counts of changes of DCD, DSR, CTS and RI, for the lines of `mask` (others 0);
// all -1 when it keeps none.
std::array<int, 4> changeCounts(int fd, int mask) {
    serial_icounter_struct c = {};
    if (::ioctl(fd, TIOCGICOUNT, &c) != 0)
        return {-1, -1, -1, -1};
    return {(mask & TIOCM_CAR) ? c.dcd : 0, (mask & TIOCM_DSR) ? c.dsr : 0,
            (mask & TIOCM_CTS) ? c.cts : 0, (mask & TIOCM_RNG) ? c.rng : 0};
}

void sleepFor(std::chrono::microseconds period) {
    const timespec ts{0, static_cast<long>(period.count() * 1000)};
    ::clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, nullptr);
}

} // namespace

PaddleWatcher::PaddleWatcher(std::function<void()> onChange) : m_onChange(std::move(onChange)) {}

PaddleWatcher::~PaddleWatcher() {
    stop();
}

bool PaddleWatcher::start(int fd, int mask, Method method, std::chrono::microseconds pollPeriod) {
    stop();
    m_pollPeriod = pollPeriod.count() > 0 ? pollPeriod : kPollPeriod;
    wakeSignal();
    m_stop = false;
    m_told = false;
    m_polling = method == Method::Poll;
    m_running = true;
    // Taken here, before the caller goes on: a change between now and the thread's first look
    // is told, not lost.
    const int status = statusOf(fd, mask);
    const std::array<int, 4> counts = changeCounts(fd, mask);
    try {
        m_thread = std::thread(
            [this, fd, mask, method, status, counts] { run(fd, mask, method, status, counts); });
    } catch (const std::system_error&) {
        m_running = false;
        return false;
    }
    return true;
}

void PaddleWatcher::stop() {
    if (!m_thread.joinable())
        return;
    m_stop = true;
    // The signal may come just before the thread enters its wait: it is sent again until the
    // thread has left.
    while (m_running.load()) {
        ::pthread_kill(m_thread.native_handle(), wakeSignal());
        sleepFor(std::chrono::microseconds(200));
    }
    m_thread.join();
    m_told = false;
}

void PaddleWatcher::tell() {
    if (m_told.exchange(true))
        return;
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            m_told = false;
            if (m_thread.joinable() && !m_stop.load() && m_onChange)
                m_onChange();
        },
        Qt::QueuedConnection);
}

void PaddleWatcher::run(int fd, int mask, Method method, int status, std::array<int, 4> counts) {
    if (method == Method::Wait) {
        // TIOCMIWAIT waits for a change after it is entered: the driver's change counts, looked
        // at before each wait, tell a change that came before it.
        while (!m_stop.load()) {
            const std::array<int, 4> now = changeCounts(fd, mask);
            if (now != counts || statusOf(fd, mask) != status) {
                counts = now;
                status = statusOf(fd, mask);
                tell();
            }
            if (::ioctl(fd, TIOCMIWAIT, mask) == 0 || errno == EINTR)
                continue;
            m_polling = true; // refused by the driver, or a device gone
            break;
        }
    }
    if (!m_stop.load())
        poll(fd, mask, status);
    m_running = false;
}

void PaddleWatcher::poll(int fd, int mask, int last) {
    while (!m_stop.load()) {
        sleepFor(m_pollPeriod);
        const int now = statusOf(fd, mask);
        if (now != last) {
            last = now;
            tell();
        }
    }
}

} // namespace platform
