// The keyer's timing: exact units, spacing, the shaping of a character's symbols into busy-loop
// steps, the calibration's factor from two timed test runs, and holding the set speed.

#include "keyer/element_table.h"
#include "keyer/keyed_speed.h"
#include "keyer/timing.h"
#include "keyer/unit_wait.h"

#include <QtTest>

#include <chrono>
#include <numeric>

using namespace keyer;

namespace {

using Steps = QList<qint64>;

Steps stepsOf(const CharacterPlan& plan) {
    Steps s;
    for (std::int64_t n : plan.steps)
        s << n;
    return s;
}

// The plan of the table row of `c` under `t`, a unit of 1000 steps lasting 50 ms (24 wpm as
// designed) unless told otherwise.
CharacterPlan planOf(char c, const TimingSettings& t, bool firstAfterPause = false,
                     std::int64_t unit = 1000) {
    CharacterContext context;
    context.unitSteps = unit;
    context.unitSeconds = 0.050;
    context.wpm = 20;
    context.firstAfterPause = firstAfterPause;
    return planCharacter(keyedElements(elementString(static_cast<unsigned char>(c)), t.spacing), t,
                         context);
}

TimingSettings with(std::function<void(TimingSettings&)> change) {
    TimingSettings t;
    change(t);
    return t;
}

// A test run as a computer whose unit costs `fixed` seconds plus `perStep` a busy-loop step keys
// the five test words at `factor`.
TestRun run(std::int32_t factor, std::int32_t wpm, std::int32_t inner, Spacing spacing,
            double fixed, double perStep) {
    TestRun r;
    r.factor = factor;
    r.unitSteps = unitSteps(factor, inner, wpm);
    r.units = 5 * unitsPerWord(spacing);
    r.seconds = r.units * (fixed + perStep * static_cast<double>(r.unitSteps));
    return r;
}

} // namespace

Q_DECLARE_METATYPE(TimingSettings)
Q_DECLARE_METATYPE(Spacing)

class TstTiming : public QObject {
    Q_OBJECT
private slots:
    void spacing_data();
    void spacing();
    void exactUnit_data();
    void exactUnit();
    void waitStepsIsWholePassesAndOnePartPass_data();
    void waitStepsIsWholePassesAndOnePartPass();
    void shapedSteps_data();
    void shapedSteps();
    void wordLength_data();
    void wordLength();
    void calibratedFactor_data();
    void calibratedFactor();
    void heldFactor_data();
    void heldFactor();
    void daemonWeight_data();
    void daemonWeight();
    void meterFollowsSpacingAndShaping_data();
    void meterFollowsSpacingAndShaping();
};

void TstTiming::spacing_data() {
    QTest::addColumn<char>("c");
    QTest::addColumn<Spacing>("spacing");
    QTest::addColumn<QString>("keyed");
    QTest::newRow("E as designed") << 'E' << Spacing::Designed << "1000x";
    QTest::newRow("E standard: 3 units after it") << 'E' << Spacing::Standard << "100x";
    QTest::newRow("T standard") << 'T' << Spacing::Standard << "11100x";
    QTest::newRow("space as designed") << ' ' << Spacing::Designed << "0000000x";
    QTest::newRow("space standard: 7 between words") << ' ' << Spacing::Standard << "000x";
    QTest::newRow("code without a row, standard") << '@' << Spacing::Standard << "000x";
    QTest::newRow(", standard") << ',' << Spacing::Standard << "111011101010111011100x";
}

void TstTiming::spacing() {
    QFETCH(char, c);
    QFETCH(Spacing, spacing);
    QFETCH(QString, keyed);
    QCOMPARE(QString::fromStdString(
                 keyedElements(elementString(static_cast<unsigned char>(c)), spacing)),
             keyed);
    // "PARIS " is the word the speed counts, under either spacing.
    std::size_t units = 0;
    for (char p : std::string_view("PARIS "))
        units += keyedElements(elementString(static_cast<unsigned char>(p)), spacing).size();
    QCOMPARE(static_cast<int>(units), unitsPerWord(spacing));
}

void TstTiming::exactUnit_data() {
    QTest::addColumn<int>("factor");
    QTest::addColumn<int>("inner");
    QTest::addColumn<int>("wpm");
    QTest::addColumn<qint64>("steps");
    // Whole passes alone would be 5 passes (8,500,000 steps) at 70 wpm: 14 % short.
    QTest::newRow("400 at 70 wpm") << 400 << 1700000 << 70 << qint64(9714285);
    QTest::newRow("400 at 20 wpm: whole passes") << 400 << 1700000 << 20 << qint64(34000000);
    QTest::newRow("683 at 60 wpm") << 683 << 1700000 << 60 << qint64(19351666);
    QTest::newRow("largest factor, inner count and slowest speed")
        << 1100 << 90000000 << 5 << qint64(19800000000);
    QTest::newRow("factor below the speed: a part pass") << 20 << 1700000 << 70 << qint64(485714);
    QTest::newRow("speed 0: no wait") << 400 << 1700000 << 0 << qint64(0);
    QTest::newRow("inner count 0: no wait") << 400 << 0 << 20 << qint64(0);
}

void TstTiming::exactUnit() {
    QFETCH(int, factor);
    QFETCH(int, inner);
    QFETCH(int, wpm);
    QFETCH(qint64, steps);
    QCOMPARE(unitSteps(factor, inner, wpm), steps);
}

void TstTiming::waitStepsIsWholePassesAndOnePartPass_data() {
    QTest::addColumn<qint64>("steps");
    QTest::addColumn<int>("inner");
    QTest::addColumn<int>("reads");
    QTest::newRow("two and a half passes") << qint64(2500) << 1000 << 3;
    QTest::newRow("exactly two passes") << qint64(2000) << 1000 << 2;
    QTest::newRow("a part pass alone") << qint64(1) << 1000 << 1;
    QTest::newRow("nothing") << qint64(0) << 1000 << 0;
    QTest::newRow("inner count 0 ends the wait") << qint64(5000) << 0 << 1;
}

void TstTiming::waitStepsIsWholePassesAndOnePartPass() {
    QFETCH(qint64, steps);
    QFETCH(int, inner);
    QFETCH(int, reads);
    int read = 0;
    waitSteps(steps, [&] {
        ++read;
        return inner;
    });
    QCOMPARE(read, reads);
}

void TstTiming::shapedSteps_data() {
    QTest::addColumn<char>("c");
    QTest::addColumn<TimingSettings>("settings");
    QTest::addColumn<bool>("afterPause");
    QTest::addColumn<Steps>("steps");
    const TimingSettings defaults;
    QTest::newRow("E, defaults") << 'E' << defaults << false << Steps{1000, 1000, 1000, 1000, 1000};
    QTest::newRow("E, defaults after a pause: no extension set")
        << 'E' << defaults << true << Steps{1000, 1000, 1000, 1000, 1000};
    QTest::newRow("E, standard spacing")
        << 'E' << with([](auto& t) { t.spacing = Spacing::Standard; }) << false
        << Steps{1000, 1000, 1000, 1000};
    // Weight moves key-down time into the key-up after it: the character keeps its length.
    QTest::newRow("E, weight 60") << 'E' << with([](auto& t) { t.weight = 60; }) << false
                                  << Steps{1200, 800, 1000, 1000, 1000};
    QTest::newRow("E, weight 10") << 'E' << with([](auto& t) { t.weight = 10; }) << false
                                  << Steps{200, 1800, 1000, 1000, 1000};
    QTest::newRow("A, weight 75: both elements")
        << 'A' << with([](auto& t) { t.weight = 75; }) << false
        << Steps{1500, 500, 1000, 1000, 1500, 500, 1000, 1000, 1000};
    // A dash of ratio 4 is 4 units, spread over its three symbols.
    QTest::newRow("T, ratio 4.0") << 'T' << with([](auto& t) { t.ratio = 4.0; }) << false
                                  << Steps{1333, 1334, 1333, 1000, 1000, 1000, 1000};
    QTest::newRow("T, ratio 2.4") << 'T' << with([](auto& t) { t.ratio = 2.4; }) << false
                                  << Steps{800, 800, 800, 1000, 1000, 1000, 1000};
    // 10 ms at a unit of 50 ms is a fifth of a unit, on the first element after a pause only.
    QTest::newRow("E, extension 10 ms after a pause")
        << 'E' << with([](auto& t) { t.firstExtensionMs = 10; }) << true
        << Steps{1200, 1000, 1000, 1000, 1000};
    QTest::newRow("E, extension 10 ms within a word")
        << 'E' << with([](auto& t) { t.firstExtensionMs = 10; }) << false
        << Steps{1000, 1000, 1000, 1000, 1000};
    QTest::newRow("I, extension on the first element only")
        << 'I' << with([](auto& t) { t.firstExtensionMs = 50; }) << true
        << Steps{2000, 1000, 1000, 1000, 1000, 1000, 1000};
    QTest::newRow("I, compensation 5 ms on every element")
        << 'I' << with([](auto& t) { t.compensationMs = 5; }) << false
        << Steps{1100, 900, 1100, 900, 1000, 1000, 1000};
    // Weight 90 and 25 ms would take more than the key-up has: a tenth of a unit stays.
    QTest::newRow("E, weight 90 and compensation 25 ms") << 'E' << with([](auto& t) {
        t.weight = 90;
        t.compensationMs = 25;
    }) << false << Steps{2300, 100, 1000, 1000, 1000};
    // Farnsworth 10 at 20 wpm as designed: the closing key-ups stretched by (118 - 31) / 28.
    QTest::newRow("E, Farnsworth 10 of 20") << 'E' << with([](auto& t) { t.farnsworth = 10; })
                                            << false << Steps{1000, 3107, 3107, 3107, 3108};
    QTest::newRow("E, Farnsworth at the set speed: off")
        << 'E' << with([](auto& t) { t.farnsworth = 20; }) << false
        << Steps{1000, 1000, 1000, 1000, 1000};
}

void TstTiming::shapedSteps() {
    QFETCH(char, c);
    QFETCH(TimingSettings, settings);
    QFETCH(bool, afterPause);
    QFETCH(Steps, steps);
    const CharacterPlan plan = planOf(c, settings, afterPause);
    QCOMPARE(stepsOf(plan), steps);
    const qint64 total = std::accumulate(steps.begin(), steps.end(), qint64(0));
    QVERIFY(std::abs(plan.units * 1000.0 - static_cast<double>(total)) < 1.0);
}

void TstTiming::wordLength_data() {
    QTest::addColumn<TimingSettings>("settings");
    QTest::addColumn<double>("units");
    // "PARIS " in units of the set speed, 20 wpm.
    QTest::newRow("designed") << TimingSettings{} << 59.0;
    QTest::newRow("standard") << with([](auto& t) { t.spacing = Spacing::Standard; }) << 50.0;
    QTest::newRow("weight 30: unchanged") << with([](auto& t) { t.weight = 30; }) << 59.0;
    QTest::newRow("ratio 3.5: 4 dashes half a unit longer")
        << with([](auto& t) { t.ratio = 3.5; }) << 61.0;
    // A word at 10 wpm lasts twice what it does at 20.
    QTest::newRow("Farnsworth 10, designed") << with([](auto& t) { t.farnsworth = 10; }) << 118.0;
    QTest::newRow("Farnsworth 10, standard") << with([](auto& t) {
        t.spacing = Spacing::Standard;
        t.farnsworth = 10;
    }) << 100.0;
    QTest::newRow("Farnsworth 5, standard") << with([](auto& t) {
        t.spacing = Spacing::Standard;
        t.farnsworth = 5;
    }) << 200.0;
}

void TstTiming::wordLength() {
    QFETCH(TimingSettings, settings);
    QFETCH(double, units);
    // A unit of 10^6 steps, so the rounding of a step is far below the figure compared.
    double keyed = 0;
    qint64 steps = 0;
    for (char c : std::string_view("PARIS ")) {
        const CharacterPlan plan = planOf(c, settings, false, 1000000);
        keyed += plan.units;
        for (std::int64_t s : plan.steps)
            steps += s;
    }
    QVERIFY2(std::abs(keyed - units) < 1e-9, qPrintable(QString::number(keyed)));
    QVERIFY(std::abs(static_cast<double>(steps) / 1e6 - units) < 1e-5);
}

void TstTiming::calibratedFactor_data() {
    QTest::addColumn<int>("wpm");
    QTest::addColumn<Spacing>("spacing");
    QTest::addColumn<double>("fixed");   // seconds of a unit's own cost
    QTest::addColumn<double>("perStep"); // seconds of one busy-loop step
    // A pass of 1,700,000 steps takes 1.5 ms, a line call and its symbol 30 us.
    const double step = 1.5e-3 / 1700000;
    QTest::newRow("20 wpm") << 20 << Spacing::Designed << 30e-6 << step;
    QTest::newRow("60 wpm") << 60 << Spacing::Designed << 30e-6 << step;
    QTest::newRow("5 wpm") << 5 << Spacing::Designed << 30e-6 << step;
    QTest::newRow("70 wpm, standard") << 70 << Spacing::Standard << 30e-6 << step;
    QTest::newRow("no fixed cost") << 40 << Spacing::Designed << 0.0 << step;
    QTest::newRow("slower computer, 20 wpm standard")
        << 20 << Spacing::Standard << 80e-6 << 2.5 * step;
}

void TstTiming::calibratedFactor() {
    QFETCH(int, wpm);
    QFETCH(Spacing, spacing);
    QFETCH(double, fixed);
    QFETCH(double, perStep);
    const int inner = 1700000;
    const std::optional<double> factor = keyer::calibratedFactor(
        run(400, wpm, inner, spacing, fixed, perStep),
        run(1000, wpm, inner, spacing, fixed, perStep), wpm, inner, spacing);
    QVERIFY(factor);
    // Keyed at that factor, a unit lasts what the set speed asks for.
    const double unit = fixed + perStep * (*factor * inner / wpm);
    const double wanted = 60.0 / (unitsPerWord(spacing) * wpm);
    QVERIFY2(std::abs(unit / wanted - 1.0) < 1e-9, qPrintable(QString::number(*factor)));
}

void TstTiming::heldFactor_data() {
    QTest::addColumn<int>("factor");
    QTest::addColumn<double>("deviation");
    QTest::addColumn<int>("held");
    QTest::newRow("2.4 % fast: up by as much") << 655 << 0.024 << 671;
    // Within 2 %: half the deviation, so that the noise of a busy computer is not chased.
    QTest::newRow("1.5 % fast: up by half") << 655 << 0.015 << 660;
    // A calibration under load (310) keys 2.14 times the speed on a quiet computer: one send
    // mends it.
    QTest::newRow("calibrated under load") << 310 << 1.14 << 663;
    QTest::newRow("fast beyond bound") << 400 << 5.0 << 1200;
    // A send held up by another program reads slow: a tenth at most a send.
    QTest::newRow("slow send: a bounded step") << 670 << -0.46 << 603;
    QTest::newRow("3 % slow") << 670 << -0.03 << 650;
    QTest::newRow("1 % slow: down by half") << 670 << -0.01 << 667;
    QTest::newRow("within the dead band") << 670 << 0.001 << 670;
    QTest::newRow("not a number") << 670 << std::nan("") << 670;
}

void TstTiming::heldFactor() {
    QFETCH(int, factor);
    QFETCH(double, deviation);
    QFETCH(int, held);
    QCOMPARE(keyer::heldFactor(factor, deviation), held);
}

void TstTiming::daemonWeight_data() {
    QTest::addColumn<int>("daemon");
    QTest::addColumn<int>("weight");
    QTest::newRow("even") << 0 << 50;
    QTest::newRow("lightest") << -50 << 20;
    QTest::newRow("heaviest") << 50 << 80;
    QTest::newRow("tlf's 10") << 10 << 56;
    QTest::newRow("beyond the range") << 90 << 80;
}

void TstTiming::daemonWeight() {
    QFETCH(int, daemon);
    QFETCH(int, weight);
    QCOMPARE(weightFromDaemon(daemon), weight);
}

void TstTiming::meterFollowsSpacingAndShaping_data() {
    QTest::addColumn<int>("unitsPerWord");
    QTest::addColumn<double>("plannedUnits");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("keyedWpm");
    QTest::addColumn<double>("deviation");
    // "PARIS " at 20 wpm, 3 s, as standard spacing keys it: at the set speed.
    QTest::newRow("standard, at the set speed") << 50 << 50.0 << 3.0 << 20.0 << 0.0;
    QTest::newRow("standard, 10 % slow") << 50 << 50.0 << 3.0 / 0.9 << 18.0 << -0.1;
    // Farnsworth 10: the word takes 6 s as planned, its characters at 20 wpm.
    QTest::newRow("standard, Farnsworth 10 as planned") << 50 << 100.0 << 6.0 << 20.0 << 0.0;
    QTest::newRow("designed, at the set speed") << 59 << 59.0 << 3.0 << 20.0 << 0.0;
}

void TstTiming::meterFollowsSpacingAndShaping() {
    QFETCH(int, unitsPerWord);
    QFETCH(double, plannedUnits);
    QFETCH(double, seconds);
    QFETCH(double, keyedWpm);
    QFETCH(double, deviation);
    SendSpeedMeter meter;
    meter.beginSend();
    meter.characterKeyed(unitsPerWord, 20,
                         std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9)),
                         plannedUnits, unitsPerWord);
    const std::optional<KeyedSpeed> speed = meter.endSend();
    QVERIFY(speed);
    QVERIFY2(std::abs(speed->setWpm() - 20.0) < 1e-6, qPrintable(QString::number(speed->setWpm())));
    QVERIFY2(std::abs(speed->keyedWpm() - keyedWpm) < 1e-6,
             qPrintable(QString::number(speed->keyedWpm())));
    QVERIFY(std::abs(speed->deviation() - deviation) < 1e-6);
}

QTEST_APPLESS_MAIN(TstTiming)
#include "tst_timing.moc"
