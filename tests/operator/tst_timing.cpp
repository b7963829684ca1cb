// The keyer's timing in the operator window: the calibration's factor from its test runs timed on
// the steady clock, holding the set speed after each send, the spacing, and the Timing dialog.
//
// A model computer stands in for the clock: a busy-loop step costs `perStep` seconds and each line
// call `fixed`, so the steady clock the window reads moves on by the work its units were made of.

#include "box_closer.h"
#include "file_bytes.h"
#include "keyer/element_table.h"
#include "keyer/timing.h"
#include "operator/timing_dialog.h"
#include "operator_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <chrono>

using SteadyClock = std::chrono::steady_clock;
using keyer::Spacing;

namespace {

constexpr int kInner = 1000;
constexpr double kFixed = 30e-6;

struct ModelFixture {
    OperatorFixture f;
    std::unique_ptr<TcwFm> w;
    double perStep = 0;
    double elapsed = 0; // seconds up to the last line call
    std::int64_t stepsAtCall = 0;

    // A computer on which factor `rightFactor` keys `wpm` under `spacing`; `ini` goes into the
    // serial settings file first. With `steadyClock` false the window has none.
    ModelFixture(double rightFactor, int wpm, Spacing spacing, const QByteArray& ini = {},
                 bool steadyClock = true) {
        const double unit = 60.0 / (keyer::unitsPerWord(spacing) * wpm);
        perStep = (unit - kFixed) * wpm / (rightFactor * kInner);
        f.storeKeyingLine(QStringLiteral("RTS"));
        if (!ini.isEmpty())
            writeAll(f.path(QStringLiteral("dadUzada.ini")), ini);
        OperatorServices seams = f.seams();
        if (steadyClock)
            seams.monotonic = [this] { return now(); };
        w = std::make_unique<TcwFm>(std::move(seams));
        parts(w).SpinEdit3()->setText(QString::number(kInner));
        parts(w).SpinEdit1()->setValue(wpm);
        f.port->afterCall = [this](const platform::RecordingBackend::Event&) {
            advance();
            elapsed += kFixed;
        };
        f.showActive(*w);
    }

    // The window's end makes line calls too: the model stops first.
    ~ModelFixture() { f.port->afterCall = nullptr; }
    ModelFixture(const ModelFixture&) = delete;
    ModelFixture& operator=(const ModelFixture&) = delete;

    std::int64_t steps() const { return w ? parts(*w).stepsKeyed() : 0; }
    void advance() {
        elapsed += static_cast<double>(steps() - stepsAtCall) * perStep;
        stepsAtCall = steps();
    }
    SteadyClock::time_point now() {
        advance();
        return SteadyClock::time_point(std::chrono::duration_cast<SteadyClock::duration>(
            std::chrono::duration<double>(elapsed)));
    }
    int factor() const { return parts(*w).SpinEdit2()->value(); }
    void sendMessage1(const QString& text) {
        parts(w).Edit2()->setText(text);
        parts(w).Button11()->Click();
    }
    double lastDeviation() const { return w->lastKeyedSpeed()->deviation(); }
};

} // namespace

Q_DECLARE_METATYPE(Spacing)

class TstTiming : public QObject {
    Q_OBJECT
private slots:
    void calibrationTimedOnTheSteadyClock_data();
    void calibrationTimedOnTheSteadyClock();
    void heldAtTheSetSpeed_data();
    void heldAtTheSetSpeed();
    void standardSpacingKeysAndTellsFiftyUnitWords();
    void everySendIsShaped_data();
    void everySendIsShaped();
    void dialogSetsStoresAndNames();
    void unreadableSettingsAreTheDefaults();
};

void TstTiming::calibrationTimedOnTheSteadyClock_data() {
    QTest::addColumn<int>("wpm");
    QTest::addColumn<Spacing>("spacing");
    QTest::addColumn<double>("rightFactor");
    QTest::addColumn<bool>("steadyClock");
    QTest::addColumn<QByteArray>("shaping");
    QTest::addColumn<int>("factor");
    QTest::newRow("20 wpm") << 20 << Spacing::Designed << 672.5 << true << QByteArray() << 672;
    QTest::newRow("60 wpm") << 60 << Spacing::Designed << 683.5 << true << QByteArray() << 683;
    QTest::newRow("5 wpm") << 5 << Spacing::Designed << 640.5 << true << QByteArray() << 640;
    QTest::newRow("40 wpm, standard")
        << 40 << Spacing::Standard << 790.5 << true << QByteArray() << 790;
    // The test text keyed shaped counts its shaped units: the factor is the busy loop's.
    QTest::newRow("20 wpm, shaped")
        << 20 << Spacing::Designed << 672.5 << true
        << QByteArray("Ratio=3.5\r\nWeight=60\r\nFarnsworth=12\r\nFirstExtension=20\r\n") << 672;
    // Without a steady clock the whole-second texts are all there is: both stamps read
    // 10:00:00, each run reads the speed shown (20), and the mean of 400 and 1000 is taken.
    QTest::newRow("no steady clock: the clock texts")
        << 20 << Spacing::Designed << 672.5 << false << QByteArray() << 700;
}

void TstTiming::calibrationTimedOnTheSteadyClock() {
    QFETCH(int, wpm);
    QFETCH(Spacing, spacing);
    QFETCH(double, rightFactor);
    QFETCH(bool, steadyClock);
    QFETCH(QByteArray, shaping);
    QFETCH(int, factor);
    ModelFixture m(rightFactor, wpm, spacing,
                   QByteArray("[timing]\r\n") +
                       (spacing == Spacing::Standard ? "spacing=standard\r\n" : "") + shaping,
                   steadyClock);
    QCOMPARE(parts(m.w).timing().spacing, spacing);
    QCOMPARE(m.factor(), factor);
    QCOMPARE(parts(m.w).speed().Timing_Adjust, factor);
    // The labels show the clock texts and what they give, as they always have.
    QCOMPARE(parts(m.w).Label4()->text(), QStringLiteral("10:00:00"));
    QCOMPARE(parts(m.w).Label5()->text(), QStringLiteral("10:00:00"));
    QCOMPARE(parts(m.w).Label6()->text(), QStringLiteral("0"));
    QCOMPARE(parts(m.w).Label7()->text(), QString::number(wpm));
    QCOMPARE(parts(m.w).StatusBar1()->panelText(1), QStringLiteral("%1 WPM").arg(wpm));
    if (!steadyClock)
        return;
    // A send after it is keyed at the set speed, measured by the spacing in force.
    m.sendMessage1(QStringLiteral("PARIS PARIS"));
    QVERIFY(m.w->lastKeyedSpeed());
    QCOMPARE(m.w->lastKeyedSpeed()->unitsPerWord, keyer::unitsPerWord(spacing));
    QVERIFY2(std::abs(m.lastDeviation()) < 0.005, qPrintable(QString::number(m.lastDeviation())));
}

void TstTiming::heldAtTheSetSpeed_data() {
    QTest::addColumn<bool>("hold");
    QTest::addColumn<double>("load");      // how much slower a step is during the calibration
    QTest::addColumn<double>("afterLoad"); // and after it
    // Calibrated beside two busy programs, keyed on a quiet computer: 2.14 times too fast.
    QTest::newRow("calibrated under load, held") << true << 2.14 << 1.0;
    QTest::newRow("calibrated under load, not held") << false << 2.14 << 1.0;
    // A load that comes after the calibration: the sends key slow, the factor follows in steps.
    QTest::newRow("load after the calibration, held") << true << 1.0 << 1.25;
}

void TstTiming::heldAtTheSetSpeed() {
    QFETCH(bool, hold);
    QFETCH(double, load);
    QFETCH(double, afterLoad);
    const double right = 672.5;
    // The calibration runs on a computer whose steps cost `load` times what they cost later.
    const double quietStep = (60.0 / (59 * 20) - kFixed) * 20 / (right * kInner);
    const QByteArray ini = hold ? QByteArray() : QByteArray("[Timing]\r\nHoldSpeed=0\r\n");
    ModelFixture m(right / load, 20, Spacing::Designed, ini, true);
    const int calibrated = m.factor();
    QVERIFY2(std::abs(calibrated - right / load) <= 1, qPrintable(QString::number(calibrated)));
    m.advance();
    m.perStep = quietStep * afterLoad;

    QList<double> deviations;
    for (int send = 0; send < 6; ++send) {
        m.sendMessage1(QStringLiteral("PARIS PARIS"));
        deviations << m.lastDeviation();
    }
    const QString told = [&] {
        QStringList s;
        for (double d : deviations)
            s << QString::number(d, 'f', 4);
        return s.join(QLatin1Char(' '));
    }();
    const double keyedWanted = right / afterLoad; // the factor that keys 20 wpm now
    if (!hold) {
        QCOMPARE(m.factor(), calibrated);
        QVERIFY2(deviations.last() > 1.0, qPrintable(told));
        QVERIFY(!parts(m.w).StatusBar1()->panelToolTip(1).contains(
            QStringLiteral("Calibration factor")));
        return;
    }
    // The second send after the load has gone is within 3 %; the last within half a percent.
    if (load > 1.0)
        QVERIFY2(std::abs(deviations.at(1)) < 0.03, qPrintable(told));
    QVERIFY2(std::abs(deviations.last()) < 0.005, qPrintable(told));
    QVERIFY2(std::abs(m.factor() - keyedWanted) <= 2, qPrintable(QString::number(m.factor())));
    // The operator sees the factor move.
    QVERIFY2(parts(m.w).StatusBar1()->panelToolTip(1).contains(
                 QStringLiteral("Calibration factor %1 (was ").arg(m.factor())),
             qPrintable(parts(m.w).StatusBar1()->panelToolTip(1)));
}

void TstTiming::standardSpacingKeysAndTellsFiftyUnitWords() {
    ModelFixture m(790.5, 25, Spacing::Standard, QByteArray("[Timing]\r\nSpacing=Standard\r\n"));
    m.f.port->clear();
    m.sendMessage1(QStringLiteral("PARIS"));
    // Message 1 keys " PARIS ": each character one closing unit fewer, a space 4 units.
    QStringList calls;
    int units = 0;
    for (char c : std::string_view(" PARIS ")) {
        const std::string keyed = keyer::keyedElements(
            keyer::elementString(static_cast<unsigned char>(c)), Spacing::Standard);
        units += static_cast<int>(keyed.size());
        for (char symbol : keyed)
            calls << (symbol == '1' ? QStringLiteral("R0") : QStringLiteral("R1"));
    }
    QCOMPARE(units, 4 + 50);
    QCOMPARE(m.f.port->lineCalls(), calls.join(QLatin1Char(' ')));
    QCOMPARE(m.w->lastKeyedSpeed()->units, 54);
    QVERIFY2(parts(m.w).StatusBar1()->panelToolTip(1).endsWith(
                 QStringLiteral("Last send keyed at the set speed (25 wpm)")),
             qPrintable(parts(m.w).StatusBar1()->panelToolTip(1)));
}

// Every kind of send keys the same shaped "E" under standard spacing, weight 70 and ratio 4: its
// dot 1.4 units, the key-up after it 0.6, then two units at key up; a space 4 units of one.
void TstTiming::everySendIsShaped_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("message") << "message";
    QTest::newRow("typed") << "typed";
    QTest::newRow("type-ahead") << "type-ahead";
    QTest::newRow("call sign") << "call sign";
}

void TstTiming::everySendIsShaped() {
    QFETCH(QString, kind);
    ModelFixture m(790.5, 20, Spacing::Standard,
                   QByteArray("[Timing]\r\nSpacing=Standard\r\nWeight=70\r\nRatio=4.0\r\n"));
    QList<qint64> at; // steps waited before each line call
    QStringList calls;
    m.f.port->afterCall = [&](const platform::RecordingBackend::Event& e) {
        m.advance();
        m.elapsed += kFixed;
        at << m.steps();
        calls << (e.level ? QStringLiteral("up") : QStringLiteral("down"));
    };
    if (kind == QLatin1String("message")) {
        m.sendMessage1(QStringLiteral("E"));
    } else if (kind == QLatin1String("typed")) {
        QTest::keyClicks(parts(m.w).memo1(), QStringLiteral("e"));
    } else if (kind == QLatin1String("type-ahead")) {
        parts(m.w).Memo3()->setText(QStringLiteral("E"));
        parts(m.w).Button15()->Click();
    } else {
        parts(m.w).Edit6()->setText(QStringLiteral("E"));
        parts(m.w).Button29()->Click();
    }
    const std::int64_t unit = parts(m.w).speed().unitSteps(kInner);
    at << m.steps(); // after the last symbol
    QCOMPARE(calls.count(QStringLiteral("down")), 1);
    const qsizetype down = calls.indexOf(QStringLiteral("down"));
    // The calls around the E: the others are spaces' units and the E's closing units.
    QCOMPARE(calls.size() % 4, 0);
    for (qsizetype i = 0; i + 1 < at.size(); ++i) {
        const qint64 steps = at.at(i + 1) - at.at(i);
        const double units = static_cast<double>(steps) / static_cast<double>(unit);
        const double wanted = i == down ? 1.4 : i == down + 1 ? 0.6 : 1.0;
        QVERIFY2(std::abs(units - wanted) < 1e-6,
                 qPrintable(QStringLiteral("symbol %1: %2 units").arg(i).arg(units)));
    }
    m.f.port->afterCall = nullptr;
}

void TstTiming::dialogSetsStoresAndNames() {
    ModelFixture m(672.5, 20, Spacing::Designed);
    QCOMPARE(m.factor(), 672);
    bool seen = false;
    whenBoxOpens(m.w.get(), [&](QWidget* box) {
        auto* dialog = qobject_cast<QDialog*>(box);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Timing"));
        auto* d = static_cast<TimingDialog*>(dialog);
        // Every control has its name for the screen reader.
        QCOMPARE(d->spacingChoice()->accessibleName(), QStringLiteral("Spacing"));
        QCOMPARE(d->weightChoice()->accessibleName(), QStringLiteral("Weight"));
        QCOMPARE(d->ratioChoice()->accessibleName(), QStringLiteral("Dash ratio"));
        QCOMPARE(d->farnsworthChoice()->accessibleName(), QStringLiteral("Farnsworth speed"));
        QCOMPARE(d->firstExtensionChoice()->accessibleName(),
                 QStringLiteral("First-element extension"));
        QCOMPARE(d->compensationChoice()->accessibleName(), QStringLiteral("Key compensation"));
        QCOMPARE(d->holdSpeedChoice()->text(), QStringLiteral("&Hold the set speed"));
        QVERIFY(d->holdSpeedChoice()->isChecked());
        QCOMPARE(d->farnsworthChoice()->text(), QStringLiteral("Off"));
        d->spacingChoice()->setCurrentIndex(1);
        d->weightChoice()->setValue(60);
        d->firstExtensionChoice()->setValue(12);
        d->buttons()->button(QDialogButtonBox::Ok)->click();
        seen = true;
    });
    parts(m.w).Timing1()->trigger();
    QVERIFY(seen);
    QCOMPARE(parts(m.w).timing().spacing, Spacing::Standard);
    QCOMPARE(parts(m.w).timing().weight, 60);
    QCOMPARE(parts(m.w).timing().firstExtensionMs, 12);
    // The same 20 wpm in standard units: the factor follows, 672 * 59 / 50.
    QCOMPARE(m.factor(), 793);
    QCOMPARE(parts(m.w).speed().Timing_Adjust, 793);
    const QByteArray ini = readAll(m.f.path(QStringLiteral("dadUzada.ini")));
    QVERIFY2(ini.contains("[Timing]\r\nSpacing=Standard\r\nWeight=60\r\nFirstExtension=12\r\n"),
             ini.constData());
    QVERIFY(!ini.contains("HoldSpeed"));
    QVERIFY(!ini.contains("Ratio"));

    // Cancel changes nothing.
    whenBoxOpens(m.w.get(), [](QWidget* box) {
        auto* d = static_cast<TimingDialog*>(qobject_cast<QDialog*>(box));
        d->weightChoice()->setValue(30);
        d->buttons()->button(QDialogButtonBox::Cancel)->click();
    });
    parts(m.w).Timing1()->trigger();
    QCOMPARE(parts(m.w).timing().weight, 60);
}

void TstTiming::unreadableSettingsAreTheDefaults() {
    ModelFixture m(672.5, 20, Spacing::Designed,
                   "[TIMING]\r\nSpacing=Wide\r\nHoldSpeed=yes\r\nWeight=95\r\nRatio=3,5\r\n"
                   "Farnsworth=3\r\nFirstExtension=-1\r\nCompensation=x\r\n");
    QCOMPARE(parts(m.w).timing(), keyer::TimingSettings{});
}

QTEST_MAIN(TstTiming)
#include "tst_timing.moc"
