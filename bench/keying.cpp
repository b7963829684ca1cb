// Keys "PARIS " repeatedly through the keyer at the start values and measures element timing,
// against the bare unit wait timed the same way (the noise floor of the machine), first idle and
// then, when asked, under load.
//
// Usage: bench_keying [passes] [--load N] [--priority none|nice|fifo]
//   passes      "PARIS " passes per phase (default 5)
//   --load N    after the idle phase, the same passes again with N CPU-bound child processes
//   --priority  the scheduling asked for: none, the lowest nice value granted (nice, the
//               default: what the program asks for), or that and real-time FIFO while a
//               character is keyed

#include "bench/bench_window.h"
#include "bench/fifo_scheduling.h"

#include "keyer/element_table.h"
#include "keyer/unit_wait.h"
#include "platform/process/scheduling.h"

#include <QApplication>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

const char kText[] = "PARIS ";
constexpr int kUnitsPerPass = 59;                          // "PARIS " in this keyer's timing
constexpr double kUnitAt20WpmMs = 60.0 / (59 * 20) * 1000; // 5 words of 295 units in 15 s
constexpr int kInnerLoopCount = 1700000;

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

// The start of every unit with the line level it keys, and the end of every pass.
struct Timeline {
    struct Mark {
        bool level;
        Clock::time_point time;
    };
    std::vector<Mark> marks;
    std::vector<Clock::time_point> passEnds;
};

struct Timing {
    double unitMs = 0;   // over the whole phase
    double driftPct = 0; // slowest pass unit against the fastest
    Stats spread;        // each interval against the unit of its own pass
    Stats runSpread;     // against the unit of the whole phase
    std::size_t intervals = 0;
};

// Intervals between level changes: each holds as many units as it has marks.
Timing measure(const Timeline& t, bool dump) {
    const std::size_t count = t.marks.size();
    const std::size_t passes = t.passEnds.size();
    auto passStart = [&](std::size_t p) { return t.marks[p * kUnitsPerPass].time; };
    std::vector<double> passUnit;
    double total = 0;
    for (std::size_t p = 0; p < passes; ++p) {
        const double passMs = ms(t.passEnds[p] - passStart(p));
        total += passMs;
        passUnit.push_back(passMs / kUnitsPerPass);
    }
    Timing r;
    r.unitMs = total / static_cast<double>(count);
    std::vector<double> spreads;
    std::vector<double> runSpreads;
    std::size_t runStart = 0;
    for (std::size_t i = 1; i <= count; ++i) {
        const bool passEnds = i % kUnitsPerPass == 0;
        if (!passEnds && t.marks[i].level == t.marks[runStart].level)
            continue;
        const auto stop = passEnds ? t.passEnds[i / kUnitsPerPass - 1] : t.marks[i].time;
        const double duration = ms(stop - t.marks[runStart].time);
        const double units = static_cast<double>(i - runStart);
        const double local = passUnit[runStart / kUnitsPerPass];
        spreads.push_back(std::abs(duration - units * local) / local * 100.0);
        runSpreads.push_back(std::abs(duration - units * r.unitMs) / r.unitMs * 100.0);
        if (dump)
            std::fprintf(stderr, "level %d units %.0f ms %.2f pass unit %.3f\n",
                         t.marks[runStart].level, units, duration, local);
        runStart = i;
    }
    const auto [minUnit, maxUnit] = std::minmax_element(passUnit.begin(), passUnit.end());
    r.driftPct = (*maxUnit - *minUnit) / r.unitMs * 100.0;
    r.spread = stats(spreads);
    r.runSpread = stats(runSpreads);
    r.intervals = spreads.size();
    return r;
}

// One "PARIS " pass of the bare unit wait: the same characters, units and scheduling as the
// keyer's, without the keyer, the window or any line call.
void floorPass(Timeline& t, int unitCount, int fifo) {
    for (const char* c = kText; *c; ++c) {
        const bench::FifoScope scheduling(fifo);
        for (char symbol : keyer::elementString(static_cast<unsigned char>(*c))) {
            t.marks.push_back({symbol != '1', Clock::now()});
            keyer::waitUnit(unitCount, [] { return kInnerLoopCount; });
            if (symbol == 'x')
                break;
        }
    }
    t.passEnds.push_back(Clock::now());
}

struct Phase {
    Timing keyer;
    Timing floor;
    double passMs = 0;
};

// Keyer and bare wait take turns pass by pass, so that both see the same conditions.
// `fifo`: the real-time priority each character is keyed at (0: none).
bool runPhase(BenchWindow& bench, int passes, int fifo, Phase& phase) {
    Timeline keyed;
    Timeline bare;
    double keyedMs = 0;
    for (int p = 0; p < passes; ++p) {
        bench.port->clear();
        const auto start = Clock::now();
        for (const char* c = kText; *c; ++c) {
            const bench::FifoScope scheduling(fifo);
            bench.key(QString(QLatin1Char(*c)));
        }
        const auto end = Clock::now();
        keyedMs += ms(end - start);
        for (const auto& e : bench.port->events)
            keyed.marks.push_back({e.level, e.time});
        keyed.passEnds.push_back(end);
        floorPass(bare, parts(bench.window).speed().Unit_Count, fifo);
    }
    if (keyed.marks.size() != static_cast<std::size_t>(passes) * kUnitsPerPass) {
        std::fprintf(stderr, "expected %d line calls, got %zu\n", passes * kUnitsPerPass,
                     keyed.marks.size());
        return false;
    }
    const bool dump = std::getenv("BENCH_DUMP") != nullptr;
    phase.keyer = measure(keyed, dump);
    phase.floor = measure(bare, dump);
    phase.passMs = keyedMs / passes;
    return true;
}

void printPhase(const Phase& phase, const char* suffix) {
    auto figure = [suffix](const char* name, double value, const char* unit) {
        printFigure((std::string(name) + suffix).c_str(), value, unit);
    };
    figure("pass_ms", phase.passMs, "ms");
    figure("unit_ms", phase.keyer.unitMs, "ms");
    figure("intervals", static_cast<double>(phase.keyer.intervals), "count");
    figure("spread_mean_pct", phase.keyer.spread.mean, "%");
    figure("spread_p99_pct", phase.keyer.spread.p99, "%");
    figure("spread_max_pct", phase.keyer.spread.max, "%");
    figure("spread_run_mean_pct", phase.keyer.runSpread.mean, "%");
    figure("spread_run_p99_pct", phase.keyer.runSpread.p99, "%");
    figure("spread_run_max_pct", phase.keyer.runSpread.max, "%");
    figure("unit_drift_pct", phase.keyer.driftPct, "%");
    figure("floor_unit_ms", phase.floor.unitMs, "ms");
    figure("floor_mean_pct", phase.floor.spread.mean, "%");
    figure("floor_p99_pct", phase.floor.spread.p99, "%");
    figure("floor_max_pct", phase.floor.spread.max, "%");
    figure("spread_ratio", phase.keyer.spread.mean / phase.floor.spread.mean, "ratio");
}

// CPU-bound child processes at the ordinary priority, stopped when the object ends (and with
// the bench, should it die first).
class Load {
public:
    explicit Load(int count) {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0)
                spin();
            if (pid > 0)
                m_children.push_back(pid);
        }
        // Let the scheduler place them before anything is timed.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ~Load() {
        for (pid_t pid : m_children)
            kill(pid, SIGKILL);
        for (pid_t pid : m_children)
            waitpid(pid, nullptr, 0);
    }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;

private:
    [[noreturn]] static void spin() {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setpriority(PRIO_PROCESS, 0, 0);
        unsigned acc = 1;
        for (;;) {
            acc = acc * 1664525u + 1013904223u;
            __asm__ __volatile__("" : "+r"(acc));
        }
    }
    std::vector<pid_t> m_children;
};

struct Options {
    int passes = 5;
    int load = 0;
    enum class Priority { None, Nice, Fifo } priority = Priority::Nice;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--load" && hasValue) {
            o.load = std::max(0, std::atoi(argv[++i]));
        } else if (arg == "--priority" && hasValue) {
            const std::string v = argv[++i];
            using P = Options::Priority;
            if (v == "none")
                o.priority = P::None;
            else if (v == "nice")
                o.priority = P::Nice;
            else if (v == "fifo")
                o.priority = P::Fifo;
            else
                return false;
        } else if (!arg.empty() && arg[0] != '-') {
            o.passes = std::max(1, std::atoi(arg.c_str()));
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: bench_keying [passes] [--load N] "
                             "[--priority none|nice|fifo]\n");
        return 2;
    }
    useOffscreenPlatform();
    QApplication app(argc, argv);

    // The keyer and the bare wait both key with what the request grants.
    using P = Options::Priority;
    const platform::KeyingScheduling scheduling = platform::requestKeyingPriority(
        options.priority == P::None ? platform::PriorityRequest::None
                                    : platform::PriorityRequest::Nice);
    const int fifo = options.priority == P::Fifo ? bench::grantedFifoPriority() : 0;
    std::printf("scheduling %s", scheduling.text().c_str());
    if (fifo > 0)
        std::printf(", real-time FIFO %d while a character is keyed", fifo);
    std::printf("\n");

    // One count-down pass on its own, for reference.
    {
        const auto t0 = Clock::now();
        for (int i = 0; i < 20; ++i)
            keyer::countDown(kInnerLoopCount);
        printFigure("countdown_pass_ms", ms(Clock::now() - t0) / 20, "ms");
    }

    BenchWindow bench([] { return QStringLiteral("00:00:00"); });
    printFigure("passes", options.passes, "count");

    Phase idle;
    if (!runPhase(bench, options.passes, fifo, idle))
        return 1;
    printPhase(idle, "");
    // Passes per unit are factor / speed, so the factor scales with the wanted unit length.
    printFigure("factor_20wpm",
                parts(bench.window).speed().Timing_Adjust * kUnitAt20WpmMs / idle.keyer.unitMs,
                "factor");
    if (options.load == 0)
        return 0;

    Phase loaded;
    {
        const Load load(options.load);
        if (!runPhase(bench, options.passes, fifo, loaded))
            return 1;
    }
    printFigure("load", options.load, "processes");
    printPhase(loaded, "_loaded");
    printFigure("speed_ratio_loaded", loaded.keyer.unitMs / idle.keyer.unitMs, "ratio");
    printFigure("floor_speed_ratio_loaded", loaded.floor.unitMs / idle.floor.unitMs, "ratio");
    printFigure("spread_loaded_vs_idle", loaded.keyer.spread.mean / idle.keyer.spread.mean,
                "ratio");
    return 0;
}
