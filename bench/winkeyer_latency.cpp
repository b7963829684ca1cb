// How a WinKeyer host is served: an operator window with the WinKeyer port on, keying RTS on a
// recording port at the start values (factor 400, 20 wpm, the real unit wait). A host thread
// opens the port's link raw, as a logger does, sends host open and serial echo (0E 04), then
// TRIALS (default 50) times writes one "E" once the keyer is idle and reads its echo; then it
// writes "PARIS" and, inside the first character, a clear buffer (0A).
//
// Figures: byte_to_first_element (the host's write to the first key-down call), echo_latency
// (the last key-up call of the character to the host's read of its echo), abort_time (the
// host's write of 0A to the last line call of the text, over clear buffers written at ten
// offsets into a unit: the unit under way ends it; unit_ms says how long a unit is here).
//
// Usage: bench_winkeyer_latency [TRIALS]

#include "bench/bench_window.h"

#include <QApplication>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;
using Event = platform::RecordingBackend::Event;
using Call = platform::RecordingBackend::Call;

namespace {

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Reads until `want` is read or `timeout` has passed; the time just after it came.
bool readUntil(int fd, char want, Clock::time_point* at, std::chrono::milliseconds timeout) {
    const Clock::time_point end = Clock::now() + timeout;
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        if (::poll(&p, 1, std::max(left, 1)) <= 0)
            continue;
        char c = 0;
        if (::read(fd, &c, 1) == 1 && c == want) {
            if (at)
                *at = Clock::now();
            return true;
        }
    }
    return false;
}

constexpr int kAborts = 10;

struct HostRun {
    std::vector<Clock::time_point> sent;
    std::vector<Clock::time_point> echoed;
    std::vector<Clock::time_point> abortSent;
    bool ok = true;
};

void runHost(const QString& link, HostRun& run, int trials) {
    const int fd = ::open(link.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        run.ok = false;
        return;
    }
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B1200);
    t.c_cflag |= CSTOPB;
    ::tcsetattr(fd, TCSANOW, &t);
    const auto send = [fd](const char* bytes, std::size_t n) { (void)::write(fd, bytes, n); };
    send("\x00\x02\x0e\x04", 4);
    if (!readUntil(fd, 31, nullptr, std::chrono::seconds(5))) {
        run.ok = false;
        ::close(fd);
        return;
    }
    for (int i = 0; i < trials && run.ok; ++i) {
        // The character before, its closing units and the idle status are over by then.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        run.sent.push_back(Clock::now());
        send("E", 1);
        Clock::time_point at;
        run.ok = readUntil(fd, 'E', &at, std::chrono::seconds(5));
        run.echoed.push_back(at);
    }
    // Clear buffers at offsets that fall anywhere inside a unit.
    for (int i = 0; i < kAborts && run.ok; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        send("PARIS", 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + 7 * i));
        run.abortSent.push_back(Clock::now());
        send("\x0a", 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ::close(fd);
}

bool isRts(const Event& e) {
    return e.call == Call::RTS;
}

} // namespace

int main(int argc, char** argv) {
    useOffscreenPlatform();
    QApplication app(argc, argv);
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;

    OperatorFixture fixture;
    fixture.storeKeyingLine(QStringLiteral("RTS"));
    const QString link = fixture.path(QStringLiteral("winkeyer"));
    {
        QFile ini(fixture.path(QStringLiteral("dadUzada.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return 1;
        ini.write("[WinKeyer]\r\nEnabled=1\r\n");
    }
    auto window = std::make_unique<TcwFm>(fixture.seams());
    TcwFm& w = *window;
    OperatorFixture::makeFast(w);
    w.show();
    parts(w).SpinEdit3()->setText(QStringLiteral("1700000"));
    parts(w).SpinEdit2()->setValue(400);
    parts(w).SpinEdit1()->setValue(20);
    parts(w).init_CW();
    if (!parts(w).winKeyer() || !parts(w).winKeyer()->isOpen()) {
        std::fprintf(stderr, "the WinKeyer port did not open at %s\n", qPrintable(link));
        return 1;
    }
    fixture.port->clear();

    HostRun run;
    std::thread host([&] {
        runHost(link, run, trials);
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    QApplication::exec();
    host.join();
    if (!run.ok) {
        std::fprintf(stderr, "the host's exchange failed\n");
        return 1;
    }

    const auto& events = fixture.port->events;
    std::vector<double> firsts;
    std::vector<double> echoes;
    auto e = events.begin();
    for (std::size_t i = 0; i < run.sent.size(); ++i) {
        const Clock::time_point t = run.sent[i];
        e = std::find_if(e, events.end(),
                         [t](const Event& ev) { return ev.time >= t && isRts(ev) && !ev.level; });
        if (e == events.end())
            break;
        firsts.push_back(ms(e->time - t));
        // "E": the call after its only key-down is its last key-up.
        const auto up = std::find_if(e, events.end(), [](const Event& ev) { return isRts(ev); });
        const auto keyUp = up == events.end() ? up : std::find_if(up + 1, events.end(), isRts);
        if (keyUp == events.end())
            break;
        echoes.push_back(ms(run.echoed[i] - keyUp->time));
    }
    if (firsts.size() != run.sent.size() || echoes.size() != run.sent.size()) {
        std::fprintf(stderr, "only %zu of %zu characters were keyed\n", firsts.size(),
                     run.sent.size());
        return 1;
    }
    // The last line call of each cut text, after its clear buffer was written.
    std::vector<double> aborts;
    for (std::size_t i = 0; i < run.abortSent.size(); ++i) {
        const Clock::time_point from = run.abortSent[i];
        const Clock::time_point to = i + 1 < run.abortSent.size()
                                         ? run.abortSent[i + 1] - std::chrono::milliseconds(300)
                                         : Clock::time_point::max();
        Clock::time_point last{};
        for (const Event& ev : events)
            if (isRts(ev) && ev.time >= from && ev.time < to)
                last = ev.time;
        if (last != Clock::time_point{})
            aborts.push_back(ms(last - from));
    }
    // One unit as keyed: the first E's key-down.
    double unit = -1;
    for (auto i = events.begin(); i != events.end(); ++i)
        if (isRts(*i) && !i->level) {
            const auto up = std::find_if(i + 1, events.end(), isRts);
            if (up != events.end())
                unit = ms(up->time - i->time);
            break;
        }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const auto worst = [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
    };
    printFigure("trials", static_cast<double>(firsts.size()), "count");
    printFigure("byte_to_first_element_median_ms", median(firsts), "ms");
    printFigure("byte_to_first_element_worst_ms", worst(firsts), "ms");
    printFigure("echo_latency_median_ms", median(echoes), "ms");
    printFigure("echo_latency_worst_ms", worst(echoes), "ms");
    printFigure("unit_ms", unit, "ms");
    if (!aborts.empty()) {
        printFigure("abort_time_median_ms", median(aborts), "ms");
        printFigure("abort_time_worst_ms", worst(aborts), "ms");
    }
    return 0;
}
