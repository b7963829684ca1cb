// The samples of the sidetone as the sound server would ask for them, block by block on a clock
// of the test's own: each tone as long as its element and each gap as long as the key was up,
// whatever the size of the blocks; an edge told late sounds at once; the sound catches up after
// the server ran dry; no click at either edge; the key's latest state kept when the queue of
// edges overflows; after a jump of the timeline (the program stopped), no tone that was held
// through it, no click where the sound stopped or starts again, and the next element on time.

#include "sidetone/keyed_sine.h"

#include <QtTest>

#include <cmath>
#include <vector>

class TstKeyedSine : public QObject {
    Q_OBJECT
private slots:
    void tonesAndGapsKeepTheirLengths_data();
    void tonesAndGapsKeepTheirLengths();
    void lateEdgeSoundsAtOnce();
    void catchesUpAfterRunningDry();
    void noClick_data();
    void noClick();
    void fullQueueKeepsTheLatestState_data();
    void fullQueueKeepsTheLatestState();
    void stopAndResume_data();
    void stopAndResume();
};

namespace {

constexpr double kRate = sidetone::KeyedSine::kRate;
const int kSlope = static_cast<int>(sidetone::KeyedSine::kSlopeSeconds * kRate);

// Plays the sound server: asks for blocks of `block` seconds, one block each `block` seconds of
// its clock, and tells each edge (time, down) once the clock has passed it.
struct Server {
    Server(sidetone::KeyedSine& s, double b) : sine(s), block(b) {}
    sidetone::KeyedSine& sine;
    double block;
    double now = 100.0;
    std::vector<float> out;

    void run(double until, std::vector<std::pair<double, bool>> edges = {}) {
        std::size_t next = 0;
        const auto count = static_cast<std::size_t>(std::lround(block * kRate));
        while (now < until) {
            for (; next < edges.size() && edges[next].first <= now; ++next)
                edges[next].second ? sine.keyDown(edges[next].first)
                                   : sine.keyUp(edges[next].first);
            std::vector<float> samples(count);
            sine.render(samples.data(), count, now);
            out.insert(out.end(), samples.begin(), samples.end());
            sine.fall(fall.data());
            now += block;
        }
    }

    // The writer is stopped for `seconds` (SIGSTOP, a debugger): the server plays what it was
    // given last, the fall after the last block, then silence until the writer asks again.
    std::vector<float> fall = std::vector<float>(sidetone::KeyedSine::kSlopeSamples);
    void stall(double seconds) {
        out.insert(out.end(), fall.begin(), fall.end());
        out.resize(out.size() + std::size_t(std::lround(seconds * kRate)) - fall.size());
        sine.ranDry();
        now += seconds;
    }
};

// The runs of sound in `samples` by sample index: from the first to the last sample that is not
// zero, a few silent samples inside a run bridged (a tone starts at phase zero, and its sine may
// cross zero on a sample).
std::vector<std::pair<long, long>> soundRuns(const std::vector<float>& samples) {
    std::vector<std::pair<long, long>> runs;
    for (long i = 0; i < long(samples.size()); ++i) {
        if (samples[std::size_t(i)] == 0.0f)
            continue;
        if (!runs.empty() && i - runs.back().second <= 3)
            runs.back().second = i;
        else
            runs.push_back({i, i});
    }
    return runs;
}

} // namespace

void TstKeyedSine::tonesAndGapsKeepTheirLengths_data() {
    QTest::addColumn<double>("block");
    QTest::addColumn<double>("element");
    QTest::newRow("blocks of 1 ms, a dot at 60 wpm") << 0.001 << 0.020;
    QTest::newRow("blocks of 5 ms, a dot at 20 wpm") << 0.005 << 0.060;
    QTest::newRow("blocks of 7.3 ms, a dot at 20 wpm") << 0.0073 << 0.060;
    QTest::newRow("blocks of 7.3 ms, a dash at 18 wpm") << 0.0073 << 0.200;
    QTest::newRow("blocks of 17 ms, a dot at 35 wpm") << 0.017 << 0.0343;
}

void TstKeyedSine::tonesAndGapsKeepTheirLengths() {
    QFETCH(double, block);
    QFETCH(double, element);
    // A delay long enough for the blocks: every edge is told before its place is written.
    sidetone::KeyedSine sine(block + 0.002);
    Server server(sine, block);
    const double t = 100.1;
    // Two elements one element apart, at times that fall anywhere inside the blocks.
    server.run(t + 4 * element + 0.1, {{t + 0.00013, true},
                                       {t + 0.00013 + element, false},
                                       {t + 0.00013 + 2 * element + 0.0004, true},
                                       {t + 0.00013 + 3 * element + 0.0004, false}});
    const auto runs = soundRuns(server.out);
    QCOMPARE(runs.size(), std::size_t(2));
    // Each run: the element and the fall after it.
    const long want = std::lround(element * kRate) + kSlope;
    for (const auto& run : runs)
        QVERIFY2(
            std::abs(run.second - run.first + 1 - want) <= 3,
            qPrintable(
                QStringLiteral("%1 samples, want %2").arg(run.second - run.first + 1).arg(want)));
    const long apart = runs[1].first - runs[0].first;
    const long wantApart = std::lround((2 * element + 0.0004) * kRate);
    QVERIFY2(std::abs(apart - wantApart) <= 3,
             qPrintable(QStringLiteral("%1 samples apart, want %2").arg(apart).arg(wantApart)));
}

void TstKeyedSine::lateEdgeSoundsAtOnce() {
    sidetone::KeyedSine sine(0.004);
    Server server(sine, 0.005);
    server.run(100.05);
    const std::size_t before = server.out.size();
    // Told 30 ms after its time: its place in the sound has long been written.
    sine.keyDown(server.now - 0.030);
    server.run(server.now + 0.005);
    const auto runs = soundRuns(server.out);
    QCOMPARE(runs.size(), std::size_t(1));
    QCOMPARE(runs[0].first, long(before) + 1);
}

void TstKeyedSine::catchesUpAfterRunningDry() {
    sidetone::KeyedSine sine(0.004);
    Server server(sine, 0.005);
    server.run(100.05);
    // The server ran dry for 200 ms: the clock moved on, no sample was asked for.
    server.now += 0.2;
    const std::size_t before = server.out.size();
    const double down = server.now + 0.0021;
    server.run(server.now + 0.1, {{down, true}, {down + 0.05, false}});
    const auto runs = soundRuns(server.out);
    QCOMPARE(runs.size(), std::size_t(1));
    // The tone starts one delay and at most one block after the key went down, as before.
    const double after = double(runs[0].first - long(before)) / kRate - (down - 100.25);
    QVERIFY2(after < 0.004 + 0.005 + 0.0005, qPrintable(QString::number(after)));
}

void TstKeyedSine::noClick_data() {
    QTest::addColumn<int>("pitch");
    QTest::addColumn<double>("element");
    QTest::newRow("600 Hz, 20.3 ms") << 600 << 0.0203;
    QTest::newRow("1200 Hz, 60.1 ms") << 1200 << 0.0601;
    QTest::newRow("300 Hz, 47.9 ms") << 300 << 0.0479;
}

void TstKeyedSine::noClick() {
    QFETCH(int, pitch);
    QFETCH(double, element);
    sidetone::KeyedSine sine(0.007);
    sine.setPitch(pitch);
    sine.setVolume(100);
    Server server(sine, 0.005);
    server.run(100.2, {{100.05, true}, {100.05 + element, false}});
    // No step between two samples larger than the sine's own steepest plus the slope's.
    const double bound = 2 * M_PI * pitch / kRate + M_PI / (2 * kSlope) + 1e-6;
    double steepest = 0;
    for (std::size_t i = 1; i < server.out.size(); ++i)
        steepest = std::max(steepest, double(std::abs(server.out[i] - server.out[i - 1])));
    QVERIFY(steepest > 0);
    QVERIFY2(steepest <= bound, qPrintable(QStringLiteral("%1 > %2").arg(steepest).arg(bound)));
}

void TstKeyedSine::fullQueueKeepsTheLatestState_data() {
    QTest::addColumn<bool>("lastDown");
    QTest::newRow("last edge down: sounding") << true;
    QTest::newRow("last edge up: silent") << false;
}

void TstKeyedSine::fullQueueKeepsTheLatestState() {
    QFETCH(bool, lastDown);
    sidetone::KeyedSine sine(0.004);
    Server server(sine, 0.005);
    server.run(100.05);
    // Far more edges than the queue holds before the next block is asked for; the last one is
    // `lastDown`, the last one the queue could take is not.
    const int edges = 1000;
    for (int i = 0; i < edges; ++i) {
        const bool down = (edges - 1 - i) % 2 == 0 ? lastDown : !lastDown;
        const double time = server.now - 1.0 + i * 1e-4;
        down ? sine.keyDown(time) : sine.keyUp(time);
    }
    server.run(server.now + 0.05);
    bool sound = false;
    for (std::size_t i = server.out.size() - 100; i < server.out.size(); ++i)
        sound = sound || server.out[i] != 0.0f;
    QCOMPARE(sound, lastDown);
}

void TstKeyedSine::stopAndResume_data() {
    QTest::addColumn<double>("stop");      // how long the writer is stopped, seconds
    QTest::addColumn<bool>("downTold");    // a key-down told after the last block, before the stop
    QTest::addColumn<double>("upAfter");   // key up told this long after the resume (< 0: never)
    QTest::addColumn<double>("nextAfter"); // a new element this long after the resume (< 0: none)
    QTest::addColumn<bool>("soundsOn");    // the held tone sounds on after the resume
    // A 5 wpm dash is 720 ms; the stop comes 200 ms into it.
    QTest::newRow("3 s stop in a dash, its key-up told 46 ms after the resume")
        << 3.0 << false << 0.046 << -1.0 << false;
    QTest::newRow("3 s stop in a dash, nothing told after")
        << 3.0 << false << -1.0 << -1.0 << false;
    QTest::newRow("3 s stop just after a key-down not yet sounded")
        << 3.0 << true << 0.046 << -1.0 << false;
    QTest::newRow("3 s stop in a dash, the next element 300 ms after the resume")
        << 3.0 << false << 0.046 << 0.3 << false;
    QTest::newRow("1 s stop in a dash (the guard's bound)")
        << 1.0 << false << 0.046 << -1.0 << false;
    QTest::newRow("300 ms stall in a held tone: it sounds again")
        << 0.3 << false << 0.5 << -1.0 << true;
}

void TstKeyedSine::stopAndResume() {
    QFETCH(double, stop);
    QFETCH(bool, downTold);
    QFETCH(double, upAfter);
    QFETCH(double, nextAfter);
    QFETCH(bool, soundsOn);
    const int pitch = 600;
    const double block = 0.005;
    sidetone::KeyedSine sine(0.004);
    sine.setPitch(pitch);
    sine.setVolume(100);
    Server server(sine, block);
    // A tone that has risen to full; or silence with a key-down told just before the stop.
    if (downTold) {
        server.run(100.3);
        sine.keyDown(server.now - 0.001);
    } else {
        server.run(100.3, {{100.1, true}});
    }
    server.stall(stop);
    const auto resumed = long(server.out.size());
    const double resume = server.now;
    std::vector<std::pair<double, bool>> edges;
    if (upAfter >= 0)
        edges.push_back({resume + upAfter, false});
    const double element = 0.06;
    if (nextAfter >= 0) {
        edges.push_back({resume + nextAfter, true});
        edges.push_back({resume + nextAfter + element, false});
    }
    server.run(resume + 1.0, edges);

    // No step anywhere: not where the sound stopped, nor where it starts again.
    const double bound = 2 * M_PI * pitch / kRate + M_PI / (2 * kSlope) + 1e-6;
    for (std::size_t i = 1; i < server.out.size(); ++i)
        QVERIFY2(std::abs(server.out[i] - server.out[i - 1]) <= bound,
                 qPrintable(QStringLiteral("a step of %1 at sample %2 (the resume at %3)")
                                .arg(std::abs(server.out[i] - server.out[i - 1]))
                                .arg(i)
                                .arg(resumed)));
    // Before the stop: a tone was heard unless its key-down came just before it.
    const std::vector<float> before(server.out.begin(), server.out.begin() + resumed);
    QCOMPARE(soundRuns(before).empty(), downTold);
    // After it: the held tone (only after a short stall), and the new element, each in its own
    // run.
    const std::vector<float> after(server.out.begin() + resumed, server.out.end());
    const auto runs = soundRuns(after);
    const std::size_t want = (soundsOn ? 1 : 0) + (nextAfter >= 0 ? 1 : 0);
    QCOMPARE(runs.size(), want);
    if (soundsOn) {
        QVERIFY2(double(runs[0].first) / kRate < 0.004 + block + 0.0005,
                 qPrintable(QString::number(double(runs[0].first) / kRate)));
        // It rises again over its slope: a quarter into it, the raised cosine is at 0.15.
        float loudest = 0;
        for (long i = runs[0].first; i < runs[0].first + kSlope / 4; ++i)
            loudest = std::max(loudest, std::abs(after[std::size_t(i)]));
        QVERIFY2(loudest < 0.16f, qPrintable(QString::number(loudest)));
    }
    if (nextAfter >= 0) {
        const auto& run = runs.back();
        const double onset = double(run.first) / kRate - nextAfter;
        QVERIFY2(onset >= 0 && onset < 0.004 + block + 0.0005, qPrintable(QString::number(onset)));
        const long length = run.second - run.first + 1;
        QVERIFY2(std::abs(length - (std::lround(element * kRate) + kSlope)) <= 3,
                 qPrintable(QString::number(length)));
    }
}

QTEST_MAIN(TstKeyedSine)
#include "tst_keyed_sine.moc"
