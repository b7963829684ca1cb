// The paddle's inputs on the first UART: what one read of the contacts costs (it is made at
// every pass of the keyer's busy loop), how long after a contact changes the idle watch has the
// message loop told, and what the idle watch costs in processor time. The contacts are the
// UART's own outputs in its loopback mode (OUT2 reads back as DCD). Run it under
// `flock /tmp/ttyS0.lock`; it skips (77) where the port or its loopback mode is refused.

#include "platform/serial/paddle_input.h"
#include "keyer/paddle.h"
#include "uart_loopback.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kDevice = "/dev/ttyS0";

double cpuSeconds() {
    rusage u = {};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * (v.size() - 1))];
}

// Per-call times of `reads` reads of the contacts, in batches of 1000: the median and worst
// batch mean, in nanoseconds.
void readCost(platform::PaddleReader& reader) {
    std::vector<double> batches;
    int closed = 0;
    for (int b = 0; b < 200; ++b) {
        const auto t0 = Clock::now();
        for (int i = 0; i < 1000; ++i)
            closed += reader.read().dit;
        batches.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count() /
                          1000);
    }
    std::printf("paddle_read_median %.0f ns\n", percentile(batches, 0.5));
    std::printf("paddle_read_worst_batch %.0f ns\n", percentile(batches, 1.0));
    if (closed < 0)
        std::printf("unreachable\n");
}

// What one step of the paddle keyer costs, besides the read.
void stepCost() {
    keyer::PaddleKeyer keyer;
    const int n = 1000000;
    int down = 0;
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i)
        down += keyer.next({(i & 7) < 5, (i & 15) > 12}).keyDown;
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / n;
    std::printf("paddle_step %.1f ns (%d down)\n", ns, down);
}

// Contact changes (DCD) every 3 to 7 ms from a thread of their own; the time from each change
// to the watch's call on the message loop.
void wakeLatency(QCoreApplication& app, UartLoopback& loop, int fd,
                 platform::PaddleWatcher::Method method, const char* name,
                 std::chrono::microseconds period = platform::PaddleWatcher::kPollPeriod) {
    std::atomic<long long> changedAt{0};
    std::vector<double> latencies;
    int missed = 0;
    platform::PaddleWatcher watcher([&] {
        const long long t = changedAt.exchange(0);
        if (t != 0)
            latencies.push_back((Clock::now().time_since_epoch().count() - t) / 1e3);
    });
    loop.setDcd(false);
    watcher.start(fd, TIOCM_CAR, method, period);
    std::atomic<bool> done{false};
    std::thread changer([&] {
        bool level = false;
        for (int i = 0; i < 300; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(3000 + (i * 397) % 4000));
            if (changedAt.load() != 0) {
                ++missed; // the previous change was never told within the wait
                changedAt = 0;
            }
            level = !level;
            changedAt = Clock::now().time_since_epoch().count();
            loop.setDcd(level);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (changedAt.exchange(0) != 0)
            ++missed;
        done = true;
    });
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &app, [&] {
        if (done)
            app.quit();
    });
    check.start(10);
    app.exec();
    changer.join();
    watcher.stop();
    std::printf("wake_%s_median %.0f us\n", name, percentile(latencies, 0.5));
    std::printf("wake_%s_p99 %.0f us\n", name, percentile(latencies, 0.99));
    std::printf("wake_%s_worst %.0f us\n", name, percentile(latencies, 1.0));
    std::printf("wake_%s_told %zu of 300\n", name, latencies.size());
    std::printf("wake_%s_missed %d of 300\n", name, missed);
}

// Processor time of the process while only the idle watch runs, over two seconds.
void idleCost(QCoreApplication& app, int fd, platform::PaddleWatcher::Method method,
              const char* name,
              std::chrono::microseconds period = platform::PaddleWatcher::kPollPeriod) {
    platform::PaddleWatcher watcher([] {});
    watcher.start(fd, TIOCM_CAR | TIOCM_DSR | TIOCM_CTS | TIOCM_RNG, method, period);
    const double c0 = cpuSeconds();
    const auto t0 = Clock::now();
    QTimer::singleShot(2000, &app, &QCoreApplication::quit);
    app.exec();
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = cpuSeconds() - c0;
    watcher.stop();
    std::printf("idle_%s_cpu %.3f %% of one processor\n", name, 100 * cpu / wall);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Every descriptor is opened before anything is measured: an open raises DTR and RTS.
    UartLoopback loop(kDevice);
    if (!loop.ok()) {
        std::printf("skipped: %s\n", qPrintable(loop.why()));
        return 77;
    }
    const int fd = ::open(kDevice, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::printf("skipped: %s cannot be opened\n", kDevice);
        return 77;
    }
    settings::PaddleSettings s;
    s.dit = settings::PaddleInput::DCD;
    s.dah = settings::PaddleInput::RI;
    platform::PaddleReader reader(platform::PaddleWiring::from(s));
    reader.attach(fd);

    readCost(reader);
    stepCost();
    wakeLatency(app, loop, fd, platform::PaddleWatcher::Method::Poll, "poll");
    wakeLatency(app, loop, fd, platform::PaddleWatcher::Method::Poll, "poll2ms",
                std::chrono::microseconds(2000));
    wakeLatency(app, loop, fd, platform::PaddleWatcher::Method::Wait, "wait");
    idleCost(app, fd, platform::PaddleWatcher::Method::Poll, "poll");
    idleCost(app, fd, platform::PaddleWatcher::Method::Poll, "poll2ms",
             std::chrono::microseconds(2000));
    idleCost(app, fd, platform::PaddleWatcher::Method::Wait, "wait");
    {
        // The baseline: the message loop alone.
        const double c0 = cpuSeconds();
        const auto t0 = Clock::now();
        QTimer::singleShot(2000, &app, &QCoreApplication::quit);
        app.exec();
        std::printf("idle_none_cpu %.3f %% of one processor\n",
                    100 * (cpuSeconds() - c0) /
                        std::chrono::duration<double>(Clock::now() - t0).count());
    }
    loop.restore();
    ::close(fd);
    return 0;
}
