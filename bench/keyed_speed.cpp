// How far the speed model holds away from the speed it was calibrated at, and how well the
// keyer's own figure of the speed a send was keyed at agrees with the line.
//
// An operator window keys DTR at a factor fitted to this machine for 20 wpm (from the time of one
// count-down pass) and sends Message 1, "PARIS" (" PARIS ", 67 units), at each speed. For each it
// prints the passes per unit (unit_count_<wpm>), the speed on the line from the first key-down to
// the last key-up (line_wpm_<wpm>) and its error against the set speed (line_error_pct_<wpm>), the
// keyer's own figure (told_wpm_<wpm>, what the speed panel's hint shows) and its error against
// the line (told_vs_line_pct_<wpm>). The line is the recording port's call times, or with --uart
// the device's DTR as another thread sees it (TIOCMGET, about every 0.1 ms): run that under
// `flock /tmp/ttyS0.lock`.
//
// Usage: bench_keyed_speed [--uart DEVICE] [--factor F] [WPM...]   (default 5 10 15 20 25 30 40
// 50 60 70)

#include "bench/bench_window.h"
#include "bench/line_watcher.h"

#include "keyer/element_table.h"
#include "keyer/keyed_speed.h"
#include "keyer/unit_wait.h"
#include "platform/process/scheduling.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kInnerLoopCount = 1700000;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The factor that gives 20 wpm here: passes per unit are factor / speed.
int factorFor20Wpm() {
    std::vector<double> passes;
    for (int i = 0; i < 21; ++i) {
        const auto t0 = Clock::now();
        keyer::countDown(kInnerLoopCount);
        passes.push_back(seconds(Clock::now() - t0));
    }
    std::sort(passes.begin(), passes.end());
    return static_cast<int>(std::lround(20 * keyer::unitSeconds(20) / passes[passes.size() / 2]));
}

// Units from the first key-down to the last key-up of `text`.
int unitsDownToUp(const QString& text) {
    std::string symbols;
    for (QChar c : text)
        symbols += keyer::elementString(static_cast<unsigned char>(c.toLatin1()));
    return static_cast<int>(symbols.rfind('1') + 1 - symbols.find('1'));
}

void figure(const std::string& name, int wpm, double value, const char* unit) {
    printFigure((name + "_" + std::to_string(wpm)).c_str(), value, unit);
}

} // namespace

int main(int argc, char** argv) {
    const char* uart = nullptr;
    int factor = 0;
    std::vector<int> speeds;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--uart" && i + 1 < argc)
            uart = argv[++i];
        else if (arg == "--factor" && i + 1 < argc)
            factor = std::atoi(argv[++i]);
        else
            speeds.push_back(std::atoi(argv[i]));
    }
    if (speeds.empty())
        speeds = {5, 10, 15, 20, 25, 30, 40, 50, 60, 70};
    useOffscreenPlatform();
    QApplication app(argc, argv);
    std::printf("scheduling %s\n", platform::requestKeyingPriority().text().c_str());

    const std::unique_ptr<LineWatcher> watcher = watchLinesOrSkip(uart);
    OperatorFixture fixture;
    fixture.storeKeyingLine(QStringLiteral("DTR"));
    auto window = std::make_unique<TcwFm>(timedSeams(fixture, uart != nullptr));
    TcwFm& w = *window;
    OperatorFixture::makeFast(w); // the start-up calibration runs fast
    w.show();
    if (factor <= 0)
        factor = factorFor20Wpm();
    parts(w).SpinEdit3()->setText(QString::number(kInnerLoopCount));
    parts(w).SpinEdit2()->setValue(factor);
    printFigure("factor", parts(w).SpinEdit2()->value(), "factor");
    parts(w).Edit2()->setText(QStringLiteral("PARIS"));
    const QString sent = QStringLiteral(" PARIS ");
    const int units = unitsDownToUp(sent);

    double worstTold = 0;
    for (const int wpm : speeds) {
        parts(w).SpinEdit1()->setValue(wpm);
        fixture.port->clear();
        if (watcher)
            watcher->take();
        parts(w).Button11Click();
        double line = 0;
        if (watcher) {
            // Key down is the line cleared: the first fall and the last rise.
            const std::vector<LineWatcher::Change> changes = watcher->take();
            const auto down = std::find_if(changes.begin(), changes.end(),
                                           [](const LineWatcher::Change& c) { return !c.dtr; });
            const auto up = std::find_if(changes.rbegin(), changes.rend(),
                                         [](const LineWatcher::Change& c) { return c.dtr; });
            if (down == changes.end() || up == changes.rend()) {
                std::fprintf(stderr, "nothing seen on %s at %d wpm\n", uart, wpm);
                return 1;
            }
            line = seconds(up->time - down->time);
        } else {
            const auto& e = fixture.port->events;
            const auto down =
                std::find_if(e.begin(), e.end(), [](const auto& c) { return !c.level; });
            const auto up =
                std::find_if(e.rbegin(), e.rend(), [](const auto& c) { return !c.level; });
            // The key-up that follows the last key-down.
            line = seconds((up.base())->time - down->time);
        }
        const double lineWpm = units * 60.0 / (keyer::kUnitsPerWord * line);
        const double told = w.lastKeyedSpeed() ? w.lastKeyedSpeed()->keyedWpm() : 0;
        const double toldVsLine = (told - lineWpm) / lineWpm * 100;
        worstTold = std::max(worstTold, std::abs(toldVsLine));
        figure("unit_count", wpm, parts(w).speed().Unit_Count, "passes");
        figure("line_wpm", wpm, lineWpm, "wpm");
        figure("line_error_pct", wpm, (lineWpm - wpm) / wpm * 100, "%");
        figure("told_wpm", wpm, told, "wpm");
        figure("told_vs_line_pct", wpm, toldVsLine, "%");
    }
    printFigure("told_vs_line_worst_pct", worstTold, "%");
    return 0;
}
