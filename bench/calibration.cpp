// Runs a real converge run (wall clock, real unit wait, recording port), then keys five words
// "PARIS " at the resulting factor and measures the speed with a steady clock.

#include "bench/bench_window.h"

#include "platform/process/time_source.h"

#include <QApplication>

#include <chrono>
#include <exception>

using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    useOffscreenPlatform();
    QApplication app(argc, argv);
    BenchWindow bench(platform::localLongTimeText);
    TcwFm& w = *bench.window;
    const int desired = parts(w).SpinEdit1()->value();

    const auto c0 = Clock::now();
    try {
        // The converge run happens inside this call, so the time taken around it is the length of
        // the whole run.
        parts(w).Button10Click();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "converge run failed: %s\n", e.what());
        return 1;
    }
    const double convergeS = std::chrono::duration<double>(Clock::now() - c0).count();

    const auto k0 = Clock::now();
    // The space after the last word counts too: it completes the fifth word of the speed figure.
    bench.key(QStringLiteral("PARIS PARIS PARIS PARIS PARIS "));
    const double keyS = std::chrono::duration<double>(Clock::now() - k0).count();
    // Words over minutes: five words keyed in 15 s give 5 / 0.25 = 20 wpm.
    const double measured = 5.0 / (keyS / 60.0);

    printFigure("factor", parts(w).SpinEdit2()->value(), "factor");
    // The label holds the runs' speeds separated by spaces: the first piece is read here, the last
    // one below. A piece that is not a number prints as 0.
    printFigure("first_run_wpm",
                parts(w).Label9()->text().section(QLatin1Char(' '), 0, 0).toDouble(), "wpm");
    printFigure("second_run_wpm",
                parts(w).Label9()->text().section(QLatin1Char(' '), -1).toDouble(), "wpm");
    printFigure("desired_wpm", desired, "wpm");
    printFigure("measured_wpm", measured, "wpm");
    // Signed: 21 wpm measured against 20 desired gives 5 %, and a negative figure means keying
    // slower than asked.
    printFigure("error_pct", (measured - desired) / desired * 100.0, "%");
    printFigure("converge_s", convergeS, "s");
    return 0;
}
