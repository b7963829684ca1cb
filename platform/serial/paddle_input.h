#pragma once

#include "keyer/paddle.h"
#include "settings/paddle_settings.h"

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace platform {

// The TIOCM_* bit of a status-line input.
int paddleInputBit(settings::PaddleInput input);

// Which status lines carry the dit and dah contacts, and which level is a closed contact. Swap
// is not applied here: the paddle keyer applies it, once.
struct PaddleWiring {
    int ditBit;
    int dahBit;
    bool closedAsserted = true;

    static PaddleWiring from(const settings::PaddleSettings& s);
    int mask() const { return ditBit | dahBit; }
};

// The contacts in a TIOCMGET status word.
keyer::Contacts contactsOf(int status, const PaddleWiring& wiring);

// Reads the paddle's contacts from a serial port's status lines: one TIOCMGET per read, cheap
// enough to call at every pass of the keyer's busy loop.
// Either through a descriptor someone else holds (`attach`: the keying port's, from its backend;
// not closed here, and its lines are not touched: a supply on the keying port's free line is the
// keying port's business), or through a device of its own (`open`: a second adapter), opened
// exclusively, which holds the supply line asserted and the other output cleared while open.
class PaddleReader {
public:
    explicit PaddleReader(const PaddleWiring& wiring);
    ~PaddleReader();
    PaddleReader(const PaddleReader&) = delete;
    PaddleReader& operator=(const PaddleReader&) = delete;

    void attach(int fd);
    // `port` as the serial settings' Port ("COM2", "ttyUSB1", a path). False when it cannot be
    // opened (nothing is held then).
    bool open(const QString& port, settings::PaddleSupply supply);
    void close();
    int descriptor() const { return m_fd; }
    void setWiring(const PaddleWiring& wiring) { m_wiring = wiring; }
    const PaddleWiring& wiring() const { return m_wiring; }

    // The contacts now. A read that fails (no descriptor, a device gone) gives both open, so
    // that nothing is keyed, and `failed()` is true until a read succeeds.
    keyer::Contacts read();
    bool failed() const { return m_failed; }

private:
    PaddleWiring m_wiring;
    int m_fd = -1;
    bool m_owned = false;
    bool m_failed = false;
};

// Watches a descriptor's status lines from a thread of its own while the program is idle, and
// tells the message loop when one of them changed: `onChange` runs in the thread that made the
// watcher, from a queued call of its message loop (changes that come before it runs are told
// once).
// Method::Wait blocks in TIOCMIWAIT and uses no processor while nothing changes; it needs a
// driver that reports status changes (a UART whose modem-status interrupt reaches the system; an
// 8250 reports RI only as it drops, and none in its loopback mode). Method::Poll reads TIOCMGET
// every `pollPeriod` (kPollPeriod unless told). A driver that refuses TIOCMIWAIT makes Wait poll as
// well. The descriptor stays open and owned by the caller while the watch runs.
class PaddleWatcher {
public:
    enum class Method { Wait, Poll };
    static constexpr std::chrono::microseconds kPollPeriod{1000};

    explicit PaddleWatcher(std::function<void()> onChange);
    ~PaddleWatcher();
    PaddleWatcher(const PaddleWatcher&) = delete;
    PaddleWatcher& operator=(const PaddleWatcher&) = delete;

    // Starts watching the lines of `mask` (TIOCM_* bits) on `fd`; a watch under way is stopped
    // first. False when no thread could be started.
    bool start(int fd, int mask, Method method = Method::Wait,
               std::chrono::microseconds pollPeriod = kPollPeriod);
    // Ends the watch and waits for its thread; nothing is told after it returns.
    void stop();
    bool isRunning() const { return m_thread.joinable(); }
    // True once the watch polls (asked for, or TIOCMIWAIT refused by the driver).
    bool polling() const { return m_polling.load(); }

private:
    void run(int fd, int mask, Method method, int status, std::array<int, 4> counts);
    void poll(int fd, int mask, int last);

    std::chrono::microseconds m_pollPeriod = kPollPeriod;
    void tell();

    std::function<void()> m_onChange;
    QObject m_context; // the queued calls run in its thread, and none once it is gone
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_told{false};
    std::atomic<bool> m_polling{false};
    std::atomic<bool> m_running{false};
};

} // namespace platform
