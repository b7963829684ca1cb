// Sending with a paddle on the first UART, as the operator does it: the operator window keys DTR
// of the real port (COM1 is /dev/ttyS0) and reads its paddle from the same port's DCD (dit) and
// RI (dah), which the UART's loopback mode drives from its own OUT2 and OUT1; a second thread
// closes the "contacts" and watches DTR as another program sees it. It prints
//   idle_reaction_*       from a contact closing to key down, the program idle;
//   breakin_gap_reaction_* the same while the type-ahead sends "PARIS ...", the contact closed
//                         while the key is up (between elements or characters); the paddle's
//                         first element keeps one unit's space after the keyboard's last, so
//                         the reaction counts from the press or the end of that space;
//   breakin_element_reaction_* closed while the keyboard's element is down: counted from the
//                         end of the space after that element;
//   breakin_element_wait_* the same from the press (the rest of the element and its space too);
//   breakin_space_shortest the shortest key-up before the paddle's first element;
//   press_call_*          how long the bench's own call that closes a contact took;
//   keyboard_/paddle_ dot, dash and element space lengths at the same speed, and their ratios.
// Run it under `flock /tmp/ttyS0.lock`; it skips (77) where the port or its loopback is refused.
//
// Usage: bench_paddle [TRIALS] [WPM]   (defaults 40, 20)

#include "bench/bench_window.h"
#include "bench/line_watcher.h"

#include "platform/process/scheduling.h"
#include "uart_loopback.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using Change = LineWatcher::Change;

namespace {

constexpr const char* kDevice = "/dev/ttyS0";
constexpr int kInnerLoopCount = 1700000;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Figures {
    double median = -1;
    double worst = -1;
    double mean = -1;
};

Figures figures(std::vector<double> v) {
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v)
        sum += x;
    return {v[v.size() / 2], v.back(), sum / v.size()};
}

void print(const std::string& name, const Figures& f) {
    printFigure((name + "_median").c_str(), f.median, "ms");
    printFigure((name + "_worst").c_str(), f.worst, "ms");
}

// The line as the watcher sees it, from the bench's own thread: every change kept, key down
// being DTR cleared (the design level).
class Line {
public:
    explicit Line(LineWatcher& watcher) : m_watcher(watcher) {}

    void update() {
        for (const Change& c : m_watcher.take())
            m_changes.push_back(c);
    }
    // The first change to key down after `t`, waited for up to `timeout`.
    std::optional<Clock::time_point> keyDownAfter(Clock::time_point t,
                                                  std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            update();
            for (const Change& c : m_changes)
                if (c.time > t && !c.dtr)
                    return c.time;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return std::nullopt;
    }
    // Waits until the line has not changed for `quiet`.
    void waitQuiet(std::chrono::milliseconds quiet) {
        for (;;) {
            update();
            const Clock::time_point last =
                m_changes.empty() ? Clock::time_point() : m_changes.back().time;
            if (Clock::now() - last >= quiet)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The last change to key up before `t` (none: the epoch).
    Clock::time_point lastKeyUpBefore(Clock::time_point t) {
        update();
        Clock::time_point up{};
        for (const Change& c : m_changes)
            if (c.time < t && c.dtr)
                up = c.time;
        return up;
    }
    // The shortest key-up between two changes within [from, to] (0: none).
    double shortestKeyUp(Clock::time_point from, Clock::time_point to) {
        update();
        double shortest = 0;
        const Change* previous = nullptr;
        for (const Change& c : m_changes) {
            if (c.time < from || c.time > to)
                continue;
            if (previous && previous->dtr && !c.dtr) {
                const double up = ms(c.time - previous->time);
                shortest = shortest == 0 ? up : std::min(shortest, up);
            }
            previous = &c;
        }
        return shortest;
    }
    // Whether the key was down at `t`, from the changes seen (after `t`, so that a change just
    // before it is in).
    bool keyDownAt(Clock::time_point t) {
        update();
        bool down = false;
        for (const Change& c : m_changes)
            if (c.time <= t)
                down = !c.dtr;
        return down;
    }
    // The key-down and key-up lengths (ms) of the changes after `t`.
    void lengthsAfter(Clock::time_point t, std::vector<double>& downs, std::vector<double>& ups) {
        update();
        const Change* previous = nullptr;
        for (const Change& c : m_changes) {
            if (c.time <= t)
                continue;
            if (previous)
                (previous->dtr ? ups : downs).push_back(ms(c.time - previous->time));
            previous = &c;
        }
    }

private:
    LineWatcher& m_watcher;
    std::vector<Change> m_changes;
};

} // namespace

int main(int argc, char** argv) {
    useOffscreenPlatform();
    QApplication app(argc, argv);
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const int wpm = argc > 2 ? std::max(5, std::atoi(argv[2])) : 20;

    // Every descriptor of the port is opened before the window: an open raises DTR and RTS.
    UartLoopback loop(kDevice);
    if (!loop.ok()) {
        std::printf("skipped: %s\n", qPrintable(loop.why()));
        return 77;
    }
    loop.setDcd(false);
    loop.setRi(false);
    std::unique_ptr<LineWatcher> watcher = watchLinesOrSkip(kDevice);
    const platform::KeyingScheduling scheduling = platform::requestKeyingPriority();
    std::printf("scheduling %s\n", scheduling.text().c_str());

    OperatorFixture fixture;
    fixture.storeKeyingLine(QStringLiteral("DTR"));
    {
        QFile ini(fixture.path(QStringLiteral("dadUzada.ini")));
        if (!ini.open(QIODevice::WriteOnly) ||
            ini.write("[Paddle]\r\nEnabled=1\r\nDit=DCD\r\nDah=RI\r\n") < 0 || !ini.flush())
            return 1;
    }
    auto window = std::make_unique<TcwFm>(timedSeams(fixture, true));
    TcwFm& w = *window;
    OperatorFixture::makeFast(w); // the start-up calibration runs fast
    w.show();
    parts(w).SpinEdit3()->setText(QString::number(kInnerLoopCount));
    parts(w).SpinEdit2()->setValue(400);
    parts(w).SpinEdit1()->setValue(wpm);
    parts(w).init_CW();
    printFigure("trials", trials, "count");
    printFigure("wpm", wpm, "wpm");

    // Asks the window's thread to run `f` (the window is driven from its own thread only).
    const auto inWindow = [&w](std::function<void()> f) {
        QMetaObject::invokeMethod(&w, std::move(f), Qt::QueuedConnection);
    };
    const auto type = [&](const QString& text) {
        inWindow([&w, text] {
            parts(w).memo1()->clear();
            for (QChar c : text)
                parts(w).memo1()->setText(parts(w).memo1()->text() + c);
        });
    };

    std::vector<double> idle, pressCalls;
    // A press during the keyboard's send: when, whether an element was down then, the key-up
    // before the paddle's first element (the end of the keyboard's last one), and that element.
    struct BreakIn {
        Clock::time_point press;
        bool inElement;
        Clock::time_point lastUp;
        Clock::time_point down;
        double space; // the keyboard's space within a character
    };
    std::vector<BreakIn> breakIns;
    std::vector<double> kbDots, kbDashes, kbSpaces, pdDots, pdDashes, pdSpaces, unused;
    int missed = 0;
    std::atomic<bool> done{false};
    std::thread bench([&] {
        Line line(*watcher);
        std::mt19937 random(38);
        const auto quiet = std::chrono::milliseconds(1500);
        line.waitQuiet(quiet);
        // A dot by paddle: the dit contact closed until the key goes down, then opened.
        const auto dot = [&](Clock::time_point& closedAt) {
            closedAt = Clock::now();
            loop.setDcd(true);
            // How long the closing itself took (a call the driver held up shows here).
            pressCalls.push_back(ms(Clock::now() - closedAt));
            const auto down = line.keyDownAfter(closedAt, std::chrono::milliseconds(1000));
            loop.setDcd(false);
            return down;
        };
        for (int i = 0; i < trials; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
            Clock::time_point t0;
            if (const auto down = dot(t0))
                idle.push_back(ms(*down - t0));
            else
                ++missed;
            std::fprintf(stderr, "idle %d: %.2f ms\n", i, idle.empty() ? -1.0 : idle.back());
            line.waitQuiet(quiet);
        }
        for (int i = 0; i < trials; ++i) {
            // A real send, as the operator starts one: the type-ahead.
            inWindow([&w] {
                parts(w).Memo3()->setText(QStringLiteral("PARIS PARIS PARIS"));
                parts(w).Button15()->click();
            });
            const auto started = line.keyDownAfter(Clock::now(), std::chrono::seconds(5));
            if (!started) {
                ++missed;
                std::fprintf(stderr, "send %d did not start\n", i);
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200 + random() % 1500));
            Clock::time_point t0;
            const auto down = dot(t0);
            if (down)
                breakIns.push_back({t0, line.keyDownAt(t0), line.lastKeyUpBefore(*down), *down,
                                    line.shortestKeyUp(t0 - std::chrono::seconds(1), t0)});
            else
                ++missed;
            std::fprintf(stderr, "break-in %d: %.2f ms after the press (its call %.2f ms)\n", i,
                         down ? ms(*down - t0) : -1.0, pressCalls.back());
            line.waitQuiet(quiet);
            inWindow([&w] { parts(w).memo1()->clear(); });
        }
        // The keyboard's elements, then the paddle's at the same speed.
        Clock::time_point from = Clock::now();
        type(QStringLiteral("HHHHH"));
        line.keyDownAfter(from, std::chrono::seconds(5));
        line.waitQuiet(quiet);
        line.lengthsAfter(from, kbDots, kbSpaces);
        from = Clock::now();
        type(QStringLiteral("OOOOO"));
        line.keyDownAfter(from, std::chrono::seconds(5));
        line.waitQuiet(quiet);
        line.lengthsAfter(from, kbDashes, unused);
        inWindow([&w] { parts(w).memo1()->clear(); });
        for (const bool dah : {false, true}) {
            from = Clock::now();
            (dah ? std::function<void(bool)>([&](bool on) { loop.setRi(on); })
                 : std::function<void(bool)>([&](bool on) { loop.setDcd(on); }))(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));
            dah ? loop.setRi(false) : loop.setDcd(false);
            line.waitQuiet(quiet);
            line.lengthsAfter(from, dah ? pdDashes : pdDots, dah ? unused : pdSpaces);
        }
        done = true;
    });
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &app, [&] {
        if (done)
            app.quit();
    });
    check.start(10);
    app.exec();
    bench.join();
    loop.restore();

    // Within a character the keyboard's spaces are one unit; the longer ones are between
    // characters.
    const double unit = figures(kbDots).median;
    std::erase_if(kbSpaces, [unit](double s) { return s > 2 * unit; });
    print("idle_reaction", figures(idle));
    // The paddle's first element keeps one unit's space after the keyboard's last (the
    // keyboard's own space within a character): its reaction counts from the press or from the
    // end of that space, whichever is later. An element down at the press ends first.
    std::vector<double> gap, inElement, waits, spaces;
    for (const BreakIn& b : breakIns) {
        const double sinceUp = ms(b.down - b.lastUp);
        const double fromPress = ms(b.down - b.press);
        const double reaction = std::min(fromPress, std::max(0.0, sinceUp - b.space));
        (b.inElement ? inElement : gap).push_back(reaction);
        if (reaction > 3)
            std::fprintf(stderr,
                         "slow: %s, %.2f ms from the press, %.2f ms after a key-up (space %.2f)\n",
                         b.inElement ? "element" : "gap", fromPress, sinceUp, b.space);
        if (b.inElement)
            waits.push_back(fromPress);
        spaces.push_back(sinceUp);
    }
    printFigure("breakin_gap_count", gap.size(), "count");
    print("breakin_gap_reaction", figures(gap));
    printFigure("breakin_element_count", inElement.size(), "count");
    print("breakin_element_reaction", figures(inElement));
    print("breakin_element_wait", figures(waits));
    printFigure("breakin_space_shortest",
                figures(spaces).median < 0 ? -1 : *std::min_element(spaces.begin(), spaces.end()),
                "ms");
    print("press_call", figures(pressCalls));
    printFigure("missed", missed, "count");
    const auto lengths = [](const char* name, const std::vector<double>& v) {
        const Figures f = figures(v);
        printFigure((std::string(name) + "_mean").c_str(), f.mean, "ms");
        printFigure((std::string(name) + "_count").c_str(), v.size(), "count");
        return f.mean;
    };
    const double kd = lengths("keyboard_dot", kbDots), pd = lengths("paddle_dot", pdDots);
    const double kh = lengths("keyboard_dash", kbDashes), ph = lengths("paddle_dash", pdDashes);
    const double ks = lengths("keyboard_space", kbSpaces), ps = lengths("paddle_space", pdSpaces);
    printFigure("dot_ratio", pd / kd, "paddle/keyboard");
    printFigure("dash_ratio", ph / kh, "paddle/keyboard");
    printFigure("space_ratio", ps / ks, "paddle/keyboard");
    return 0;
}
