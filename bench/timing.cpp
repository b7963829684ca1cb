// Element lengths and speed on the line against the setting, after one start-up calibration.
//
// An operator window starts as the program does: the speed box at the stored speed (--stored,
// default 20), the real inner loop count, and the start-up calibration keying its two test runs
// on the line. Then Message 1 ("PARIS": " PARIS " is sent) is keyed at each speed. For each it
// prints, from the line as another thread sees it (TIOCMGET about every 0.1 ms):
//   dot_ms_<wpm>, dash_ms_<wpm>    mean key-down of dots and of dashes;
//   unit_ms_<wpm>                  the unit the setting asks for (the spacing in force);
//   element_error_pct_<wpm>        a dot and the key-up after it against two set units (weight and
//                                  compensation move time between the two, not out of them);
//   speed_error_pct_<wpm>          first key-down to last key-down against the planned units;
//   factor_<wpm>                   the calibration factor after the send (holding the set speed
//                                  moves it).
// Each speed is sent --sends times (default 2); the figures are those of the last send, and
// send<k>_speed_error_pct_<wpm> the speed error of each. Without --uart the recording port's call
// times stand for the line. Run on the UART under `flock /tmp/ttyS0.lock`.
//
// With --load N, N busy programs run beside the start-up calibration and end when it has; with
// --no-priority the bench keys at normal priority (as an ordinary user whom no priority is
// granted), so that the load reaches the calibration.
//
// Usage: bench_timing [--uart DEVICE] [--stored WPM] [--sends N] [--spacing designed|standard]
//                     [--weight W] [--ratio R] [--farnsworth F] [--hold 0|1] [--load N]
//                     [--no-priority] [--recalibrate] [WPM...]
// --recalibrate runs a second calibration right after the start-up one (factor_recalibrated).
//        (default speeds 5 10 20 30 40 50 60 70)

#include "bench/bench_window.h"
#include "bench/line_watcher.h"

#include "keyer/element_table.h"
#include "keyer/keyed_speed.h"
#include "keyer/timing.h"
#include "platform/process/scheduling.h"
#include "settings/serial_settings.h"
#include "settings/timing_settings.h"

#include <QApplication>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void figure(const std::string& name, int wpm, double value, const char* unit) {
    printFigure((name + "_" + std::to_string(wpm)).c_str(), value, unit);
}

// The set-speed units of every symbol of `text` as keyed under `t` at `wpm`, one list.
std::vector<double> plannedUnits(const QString& text, const keyer::TimingSettings& t, int wpm) {
    std::vector<double> units;
    keyer::CharacterContext c;
    c.unitSteps = 1000000;
    c.wpm = wpm;
    c.unitSeconds = keyer::unitSeconds(wpm, keyer::unitsPerWord(t.spacing));
    bool first = true;
    for (QChar ch : text) {
        const std::string e = keyer::keyedElements(
            keyer::elementString(static_cast<unsigned char>(ch.toLatin1())), t.spacing);
        // The send's first element follows a pause: it takes the first-element extension.
        c.firstAfterPause = first && e.find('1') != std::string::npos;
        if (c.firstAfterPause)
            first = false;
        const keyer::CharacterPlan plan = keyer::planCharacter(e, t, c);
        for (std::int64_t s : plan.steps)
            units.push_back(static_cast<double>(s) / 1e6);
    }
    return units;
}

std::string symbolsOf(const QString& text, keyer::Spacing spacing) {
    std::string symbols;
    for (QChar ch : text)
        symbols += keyer::keyedElements(
            keyer::elementString(static_cast<unsigned char>(ch.toLatin1())), spacing);
    return symbols;
}

struct Edge {
    double t;  // seconds
    bool down; // key down
};

struct Measure {
    double dot = 0, dash = 0, dotPeriod = 0, firstToLastDown = 0;
};

// Key-down lengths split into dots and dashes by their order in `symbols`.
Measure measure(const std::vector<Edge>& edges, const std::string& symbols) {
    // Each key-down element: its length in symbols, and whether one key-up symbol and another
    // element of the same character follow it.
    std::vector<std::pair<int, bool>> runs;
    for (std::size_t i = 0; i < symbols.size();) {
        if (symbols[i] != '1') {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < symbols.size() && symbols[j] == '1')
            ++j;
        const bool withinCharacter = j + 1 < symbols.size() && symbols[j + 1] == '1';
        runs.push_back({static_cast<int>(j - i), withinCharacter});
        i = j;
    }
    Measure m;
    std::size_t element = 0;
    double firstDown = -1, lastDown = -1, dots = 0, dashes = 0, nDots = 0, nDashes = 0,
           dotPeriods = 0, nPeriods = 0;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        if (!edges[i].down || edges[i + 1].down)
            continue;
        if (firstDown < 0)
            firstDown = edges[i].t;
        lastDown = edges[i].t;
        const double length = edges[i + 1].t - edges[i].t;
        if (element < runs.size()) {
            if (runs[element].first == 1) {
                dots += length;
                ++nDots;
                // The next key-down follows the dot's gap within the character.
                if (runs[element].second && i + 2 < edges.size() && edges[i + 2].down) {
                    dotPeriods += edges[i + 2].t - edges[i].t;
                    ++nPeriods;
                }
            } else {
                dashes += length;
                ++nDashes;
            }
        }
        ++element;
    }
    m.dot = nDots > 0 ? dots / nDots : 0;
    m.dash = nDashes > 0 ? dashes / nDashes : 0;
    m.dotPeriod = nPeriods > 0 ? dotPeriods / nPeriods : 0;
    m.firstToLastDown = lastDown - firstDown;
    return m;
}

} // namespace

int main(int argc, char** argv) {
    const char* uart = nullptr;
    int stored = 20;
    int sends = 2;
    keyer::TimingSettings timing;
    std::vector<int> speeds;
    int load = 0;
    bool priority = true;
    bool recalibrate = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        if (arg == "--uart" && more)
            uart = argv[++i];
        else if (arg == "--stored" && more)
            stored = std::atoi(argv[++i]);
        else if (arg == "--sends" && more)
            sends = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--spacing" && more)
            timing.spacing = std::string(argv[++i]) == "standard" ? keyer::Spacing::Standard
                                                                  : keyer::Spacing::Designed;
        else if (arg == "--weight" && more)
            timing.weight = std::atoi(argv[++i]);
        else if (arg == "--ratio" && more)
            timing.ratio = std::atof(argv[++i]);
        else if (arg == "--farnsworth" && more)
            timing.farnsworth = std::atoi(argv[++i]);
        else if (arg == "--load" && more)
            load = std::atoi(argv[++i]);
        else if (arg == "--no-priority")
            priority = false;
        else if (arg == "--recalibrate")
            recalibrate = true;
        else if (arg == "--hold" && more)
            timing.holdSpeed = std::atoi(argv[++i]) != 0;
        else
            speeds.push_back(std::atoi(argv[i]));
    }
    if (speeds.empty())
        speeds = {5, 10, 20, 30, 40, 50, 60, 70};
    useOffscreenPlatform();
    QApplication app(argc, argv);
    if (priority)
        std::printf("scheduling %s\n", platform::requestKeyingPriority().text().c_str());

    const std::unique_ptr<LineWatcher> watcher = watchLinesOrSkip(uart);
    OperatorFixture fixture;
    fixture.storeKeyingLine(QStringLiteral("DTR"));
    settings::storeTimingSettings(fixture.path(settings::kSerialSettingsFileName), timing);
    auto window = std::make_unique<TcwFm>(timedSeams(fixture, uart != nullptr));
    TcwFm& w = *window;
    parts(w).SpinEdit1()->setValue(stored);
    std::vector<pid_t> busy;
    for (int i = 0; i < load; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            setsid(); // another session, as another program of the desktop
            volatile unsigned spin = 0;
            for (;;)
                spin = spin + 1;
        }
        if (pid > 0)
            busy.push_back(pid);
    }
    const auto calibrationStart = Clock::now();
    w.show(); // the start-up calibration, on the line
    printFigure("calibration_s", seconds(Clock::now() - calibrationStart), "s");
    for (pid_t pid : busy) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    printFigure("factor_calibrated", parts(w).SpinEdit2()->value(), "factor");
    if (recalibrate) { // a second calibration at once, as "Calibrate" would run it
        parts(w).Button10Click();
        printFigure("factor_recalibrated", parts(w).SpinEdit2()->value(), "factor");
    }
    parts(w).Edit2()->setText(QStringLiteral("PARIS"));
    const QString sent = QStringLiteral(" PARIS ");
    const std::string symbols = symbolsOf(sent, timing.spacing);

    double worst = 0;
    for (const int wpm : speeds) {
        parts(w).SpinEdit1()->setValue(wpm);
        const double unit = keyer::unitSeconds(wpm, keyer::unitsPerWord(timing.spacing));
        const std::vector<double> units = plannedUnits(sent, timing, wpm);
        // Planned time from the first key-down start to the last key-down start.
        const std::size_t first = symbols.find('1');
        std::size_t lastStart = symbols.rfind('1');
        while (lastStart > 0 && symbols[lastStart - 1] == '1')
            --lastStart;
        double planned = 0;
        for (std::size_t i = first; i < lastStart; ++i)
            planned += units[i];
        planned *= unit;
        for (int send = 0; send < sends; ++send) {
            fixture.port->clear();
            if (watcher)
                watcher->take();
            parts(w).Button11Click();
            std::vector<Edge> edges;
            if (watcher) {
                for (const LineWatcher::Change& c : watcher->take())
                    edges.push_back({seconds(c.time.time_since_epoch()), !c.dtr});
            } else {
                bool last = false;
                for (const auto& e : fixture.port->events) {
                    const bool down = !e.level;
                    if (!edges.empty() && down == last)
                        continue;
                    edges.push_back({seconds(e.time.time_since_epoch()), down});
                    last = down;
                }
            }
            const Measure m = measure(edges, symbols);
            const double speedError = (planned / m.firstToLastDown - 1) * 100;
            if (sends > 1)
                figure("send" + std::to_string(send + 1) + "_speed_error_pct", wpm, speedError,
                       "%");
            if (send + 1 < sends)
                continue;
            figure("unit_ms", wpm, unit * 1000, "ms");
            figure("dot_ms", wpm, m.dot * 1000, "ms");
            figure("dash_ms", wpm, m.dash * 1000, "ms");
            figure("element_error_pct", wpm, (2 * unit / m.dotPeriod - 1) * 100, "%");
            figure("speed_error_pct", wpm, speedError, "%");
            figure("factor", wpm, parts(w).SpinEdit2()->value(), "factor");
            worst = std::max(worst, std::abs(speedError));
        }
    }
    printFigure("speed_error_worst_pct", worst, "%");
    return 0;
}
