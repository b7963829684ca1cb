// Keys "PARIS " repeatedly through the keyer at the start values and measures element timing.
// Usage: bench_keying [passes]   (default 5)

#include "bench/bench_window.h"

#include "keyer/unit_wait.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

using Clock = std::chrono::steady_clock;
using Call = platform::RecordingBackend::Call;

namespace {

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

constexpr int kUnitsPerPass = 59;                          // "PARIS " in this keyer's timing
constexpr double kUnitAt20WpmMs = 60.0 / (59 * 20) * 1000; // 5 words of 295 units in 15 s

struct Stats {
    double mean = 0;
    double p99 = 0;
    double max = 0;
};

Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    Stats s;
    for (double x : v)
        s.mean += x;
    s.mean /= static_cast<double>(v.size());
    s.p99 = v[static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(v.size()))) - 1];
    s.max = v.back();
    return s;
}

} // namespace

int main(int argc, char** argv) {
    useOffscreenPlatform();
    QApplication app(argc, argv);
    const int passes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    // One count-down pass on its own, for reference.
    {
        const auto t0 = Clock::now();
        for (int i = 0; i < 20; ++i)
            keyer::countDown(1700000);
        printFigure("countdown_pass_ms", ms(Clock::now() - t0) / 20, "ms");
    }

    BenchWindow bench([] { return QStringLiteral("00:00:00"); });
    TcwFm& w = *bench.window;
    bench.port->clear();

    const auto start = Clock::now();
    for (int p = 0; p < passes; ++p)
        bench.key(QStringLiteral("PARIS "));
    const auto end = Clock::now();

    const auto& events = bench.port->events;
    const std::size_t count = static_cast<std::size_t>(events.size());
    if (count != static_cast<std::size_t>(passes) * kUnitsPerPass) {
        std::fprintf(stderr, "expected %d line calls, got %zu\n", passes * kUnitsPerPass, count);
        return 1;
    }
    const double totalMs = ms(end - events.front().time);
    const double unitMs = totalMs / static_cast<double>(count);

    // The unit of each pass on its own: the processor's speed drifts slowly under load, which is
    // a speed change, not element jitter.
    auto passStart = [&](std::size_t p) {
        return p == static_cast<std::size_t>(passes) ? end : events[p * kUnitsPerPass].time;
    };
    std::vector<double> passUnit;
    for (std::size_t p = 0; p < static_cast<std::size_t>(passes); ++p)
        passUnit.push_back(ms(passStart(p + 1) - passStart(p)) / kUnitsPerPass);

    // Intervals between level changes: each holds as many units as it has line calls.
    std::vector<double> spreads;       // against the unit of its own pass
    std::vector<double> globalSpreads; // against the unit of the whole run
    std::size_t runStart = 0;
    for (std::size_t i = 1; i <= count; ++i) {
        if (i < count && events[i].level == events[runStart].level)
            continue;
        const auto stop = i == count ? end : events[i].time;
        const double duration = ms(stop - events[runStart].time);
        const double units = static_cast<double>(i - runStart);
        const double local = passUnit[runStart / kUnitsPerPass];
        spreads.push_back(std::abs(duration - units * local) / local * 100.0);
        globalSpreads.push_back(std::abs(duration - units * unitMs) / unitMs * 100.0);
        if (std::getenv("BENCH_DUMP"))
            std::fprintf(stderr, "level %d units %.0f ms %.2f pass unit %.3f\n",
                         events[runStart].level, units, duration, local);
        runStart = i;
    }
    const auto [minUnit, maxUnit] = std::minmax_element(passUnit.begin(), passUnit.end());
    const Stats local = stats(spreads);
    const Stats global = stats(globalSpreads);

    printFigure("passes", passes, "count");
    printFigure("pass_ms", ms(end - start) / passes, "ms");
    printFigure("unit_ms", unitMs, "ms");
    printFigure("intervals", static_cast<double>(spreads.size()), "count");
    printFigure("spread_mean_pct", local.mean, "%");
    printFigure("spread_p99_pct", local.p99, "%");
    printFigure("spread_max_pct", local.max, "%");
    printFigure("spread_run_mean_pct", global.mean, "%");
    printFigure("spread_run_p99_pct", global.p99, "%");
    printFigure("spread_run_max_pct", global.max, "%");
    printFigure("unit_drift_pct", (*maxUnit - *minUnit) / unitMs * 100.0, "%");
    // Passes per unit are factor / speed, so the factor scales with the wanted unit length.
    printFigure("factor_20wpm", w.speed.Timing_Adjust * kUnitAt20WpmMs / unitMs, "factor");
    return 0;
}
