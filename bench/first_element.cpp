// Whether the first element of a send is keyed longer than the rest, and after what: an
// operator window keying DTR on a recording port (the time of every line call) at factor 400 and
// the real unit wait sends "C" (dash first) again and again, each time after
//   steady        nothing: the send before has just ended
//   idle          the event loop idle (asleep in the system) for IDLE ms
//   speed         a speed change (24 <-> 26 wpm) just before, no idle
//   idle+speed    both, as a logger's "ESC 2 24" after a pause
// either typed into the keyboard line (typed) or sent as datagrams over UDP, as a logger sends
// them (network). For each it prints the first dash's unit against the unit of the rest of the
// same "C" (first_ratio: 1 is no stretch), the median and the worst of TRIALS sends, and how
// long the keying thread waited for a processor during that worst send (worst_send_cpu_wait_ms:
// the time other tasks took from it, from the kernel's schedstat). The bare
// count-down pass after the same idle against the passes after it (floor_first_pass_ratio) shows
// what the machine itself does to the first pass after a pause, without the keyer. With --uart
// the window keys the device's DTR through the real serial port (COM1 is /dev/ttyS0) and the
// ratios are read off the line, as another thread sees it (run that under
// `flock /tmp/ttyS0.lock`).
//
// Usage: bench_first_element [--uart DEVICE] [TRIALS] [IDLE_MS]   (defaults 10, 1000)

#include "bench/bench_window.h"
#include "bench/line_watcher.h"

#include "keyer/unit_wait.h"
#include "platform/process/scheduling.h"
#include "platform/serial/serial_port_backend.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kInnerLoopCount = 1700000;
// "C" is -.-. : 15 symbols, the first dash its first three.
constexpr int kSymbols = 15;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The message loop asleep for `idleMs`, as the program waits between two sends.
void idle(int idleMs) {
    if (idleMs <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(idleMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Figures {
    double median = 0;
    double worst = 0;
};

Figures figures(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

// The first dash's unit over the unit of the rest of the character (its last unit, the end
// mark, ends with the send and is left out).
double firstRatio(const QVector<platform::RecordingBackend::Event>& e) {
    const double first = ms(e[3].time - e[0].time) / 3;
    const double rest = ms(e[kSymbols - 1].time - e[3].time) / (kSymbols - 4);
    return first / rest;
}

// The same off the line: "C" changes it 8 times; its first dash ends at unit 3, its last dot at
// unit 11.
double firstRatio(const std::vector<LineWatcher::Change>& c) {
    if (c.size() != 8) {
        std::fprintf(stderr, "the line changed %zu times for C\n", c.size());
        std::exit(1);
    }
    return (ms(c[1].time - c[0].time) / 3) / (ms(c[7].time - c[1].time) / 8);
}

// Nanoseconds the calling thread has waited for a processor while runnable (the kernel's
// schedstat): time other tasks had it.
long long runqueueWaitNs() {
    std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
    if (!f)
        return 0;
    long long run = 0;
    long long wait = 0;
    const int read = std::fscanf(f, "%lld %lld", &run, &wait);
    std::fclose(f);
    return read == 2 ? wait : 0;
}

class Bench {
public:
    Bench(OperatorFixture& f, TcwFm& w, quint16 port, LineWatcher* watcher)
        : m_f(f), m_w(w), m_port(port), m_watcher(watcher) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        auto echo = parts(m_w).memo1()->onChange;
        parts(m_w).memo1()->onChange = [this, echo] {
            echo();
            ++m_echoes; // the character has been keyed to its end
        };
    }
    ~Bench() { ::close(m_fd); }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // One send of "C" after what `scenario` names; returns the first dash's ratio.
    double trial(bool network, bool idleFirst, bool speedChange, int idleMs) {
        if (idleFirst)
            idle(idleMs);
        m_f.port->clear();
        if (m_watcher)
            m_watcher->take();
        m_speed = speedChange ? (m_speed == 24 ? 26 : 24) : m_speed;
        const long long waitBefore = runqueueWaitNs();
        if (network) {
            if (speedChange)
                send("\x1b"
                     "2" +
                     std::to_string(m_speed));
            const int before = m_echoes;
            send("C");
            while (m_echoes == before)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        } else {
            if (speedChange)
                parts(m_w).SpinEdit1()->setValue(m_speed);
            parts(m_w).memo1()->clear();
            parts(m_w).memo1()->setText(QStringLiteral("C"));
        }
        lastWaitMs = static_cast<double>(runqueueWaitNs() - waitBefore) / 1e6;
        if (m_watcher) {
            // The line's last change may lag the call by a sample.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return firstRatio(m_watcher->take());
        }
        return firstRatio(m_f.port->events);
    }

    // Milliseconds the keying thread waited for a processor during the last trial's send.
    double lastWaitMs = 0;

private:
    void send(const std::string& d) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(m_port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(m_fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    OperatorFixture& m_f;
    TcwFm& m_w;
    quint16 m_port;
    LineWatcher* m_watcher;
    int m_echoes = 0;
    int m_fd = -1;
    int m_speed = 24;
};

// The first count-down pass after `idleMs` asleep, over the median of the nine after it.
double floorTrial(int idleMs) {
    idle(idleMs);
    std::vector<double> passes;
    for (int i = 0; i < 10; ++i) {
        const auto t0 = Clock::now();
        keyer::countDown(kInnerLoopCount);
        passes.push_back(ms(Clock::now() - t0));
    }
    std::vector<double> rest(passes.begin() + 1, passes.end());
    std::sort(rest.begin(), rest.end());
    return passes.front() / rest[rest.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    useOffscreenPlatform();
    QApplication app(argc, argv);
    const char* uart = nullptr;
    std::vector<int> numbers;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--uart" && i + 1 < argc)
            uart = argv[++i];
        else
            numbers.push_back(std::atoi(argv[i]));
    }
    const int trials = numbers.size() > 0 ? std::max(1, numbers[0]) : 10;
    const int idleMs = numbers.size() > 1 ? std::max(0, numbers[1]) : 1000;
    std::unique_ptr<LineWatcher> watcher;
    if (uart) {
        watcher = std::make_unique<LineWatcher>(uart);
        if (!watcher->ok()) {
            std::fprintf(stderr, "%s cannot be watched\n", uart);
            return 77;
        }
    }
    const platform::KeyingScheduling scheduling = platform::requestKeyingPriority();
    std::printf("scheduling %s\n", scheduling.text().c_str());

    OperatorFixture fixture;
    fixture.storeKeyingLine(QStringLiteral("DTR"));
    const quint16 port = freeUdpPort();
    if (!enableNetworkKeying(fixture, port))
        return 1;
    OperatorServices seams = fixture.seams();
    if (uart)
        seams.backend = std::make_unique<platform::SerialPortBackend>();
    auto window = std::make_unique<TcwFm>(std::move(seams));
    TcwFm& w = *window;
    OperatorFixture::makeFast(w); // the start-up calibration runs fast
    w.show();
    if (!keyAtStartValues(w, kInnerLoopCount, 24, port))
        return 1;
    printFigure("trials", trials, "count");
    printFigure("idle_ms", idleMs, "ms");

    Bench bench(fixture, w, port, watcher.get());
    struct Scenario {
        const char* name;
        bool idle;
        bool speed;
    };
    const Scenario scenarios[] = {
        {"steady", false, false},
        {"idle", true, false},
        {"speed", false, true},
        {"idle_speed", true, true},
    };
    for (const bool network : {false, true}) {
        for (const Scenario& s : scenarios) {
            std::vector<double> ratios;
            // One send first, so that "steady" follows a send.
            bench.trial(network, false, false, idleMs);
            double worstWait = 0; // the processor wait during the send with the worst ratio
            for (int i = 0; i < trials; ++i) {
                ratios.push_back(bench.trial(network, s.idle, s.speed, idleMs));
                if (ratios.back() >= *std::max_element(ratios.begin(), ratios.end()))
                    worstWait = bench.lastWaitMs;
            }
            const Figures f = figures(ratios);
            const std::string name =
                std::string(network ? "network_" : "typed_") + s.name + "_first_ratio";
            printFigure((name + "_median").c_str(), f.median, "ratio");
            printFigure((name + "_worst").c_str(), f.worst, "ratio");
            printFigure(
                (std::string(network ? "network_" : "typed_") + s.name + "_worst_send_cpu_wait_ms")
                    .c_str(),
                worstWait, "ms");
        }
    }
    std::vector<double> floor;
    for (int i = 0; i < trials; ++i)
        floor.push_back(floorTrial(idleMs));
    const Figures f = figures(floor);
    printFigure("floor_first_pass_ratio_median", f.median, "ratio");
    printFigure("floor_first_pass_ratio_worst", f.worst, "ratio");
    return 0;
}
