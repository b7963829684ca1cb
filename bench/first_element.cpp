// Whether the first element of a send is keyed longer than the rest, and after what: an
// operator window keying DTR on a recording port (the time of every line call) at factor 400 and
// the real unit wait sends "C" (dash first) again and again, each time after
//   steady        nothing: the send before has just ended
//   idle          the event loop idle (asleep in the system) for IDLE ms
//   speed         a speed change (24 <-> 26 wpm) just before, no idle
//   idle+speed    both, as a logger's "ESC 2 24" after a pause
// either typed into the keyboard line (typed) or sent as datagrams over UDP, as a logger sends
// them (network). For each it prints the first dash's unit against the unit of the rest of the
// same "C" (first_ratio: 1 is no stretch), the median and the worst of TRIALS sends. The bare
// count-down pass after the same idle against the passes after it (floor_first_pass_ratio) shows
// what the machine itself does to the first pass after a pause, without the keyer.
//
// Usage: bench_first_element [TRIALS] [IDLE_MS]   (defaults 10, 1000)

#include "bench/bench_window.h"

#include "keyer/unit_wait.h"
#include "platform/keying_priority.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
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

class Bench {
public:
    Bench(OperatorFixture& f, TcwFm& w, quint16 port) : m_f(f), m_w(w), m_port(port) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    }
    ~Bench() { ::close(m_fd); }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // One send of "C" after what `scenario` names; returns the first dash's ratio.
    double trial(bool network, bool idleFirst, bool speedChange, int idleMs) {
        if (idleFirst)
            idle(idleMs);
        m_f.port->clear();
        m_speed = speedChange ? (m_speed == 24 ? 26 : 24) : m_speed;
        if (network) {
            if (speedChange)
                send("\x1b"
                     "2" +
                     std::to_string(m_speed));
            send("C");
            while (m_f.port->events.size() < kSymbols)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        } else {
            if (speedChange)
                m_w.SpinEdit1->setValue(m_speed);
            m_w.memo1->clear();
            m_w.memo1->setText(QStringLiteral("C"));
        }
        return firstRatio(m_f.port->events);
    }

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
    int m_fd = -1;
    int m_speed = 24;
};

quint16 freePort() {
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0, QAbstractSocket::DontShareAddress);
    return probe.localPort();
}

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
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int idleMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 1000;
    const platform::KeyingScheduling scheduling = platform::requestKeyingPriority();
    std::printf("scheduling %s\n", scheduling.text().c_str());

    OperatorFixture fixture;
    fixture.storeKeyingLine(QStringLiteral("DTR"));
    const quint16 port = freePort();
    QFile ini(fixture.path(QStringLiteral("dadUzada.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write("[NetworkKeying]\r\nEnabled=1\r\nPort=" + QByteArray::number(port) + "\r\n");
    ini.close();
    auto window = std::make_unique<TcwFm>(fixture.seams());
    TcwFm& w = *window;
    OperatorFixture::makeFast(w); // the start-up calibration runs fast
    w.show();
    w.SpinEdit3->setText(QString::number(kInnerLoopCount));
    w.SpinEdit2->setValue(400);
    w.SpinEdit1->setValue(24);
    w.init_CW();
    if (!w.networkKeyer->isListening()) {
        std::fprintf(stderr, "network keying does not listen on port %u\n", port);
        return 1;
    }
    printFigure("trials", trials, "count");
    printFigure("idle_ms", idleMs, "ms");

    Bench bench(fixture, w, port);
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
            for (int i = 0; i < trials; ++i)
                ratios.push_back(bench.trial(network, s.idle, s.speed, idleMs));
            const Figures f = figures(ratios);
            const std::string name =
                std::string(network ? "network_" : "typed_") + s.name + "_first_ratio";
            printFigure((name + "_median").c_str(), f.median, "ratio");
            printFigure((name + "_worst").c_str(), f.worst, "ratio");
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
