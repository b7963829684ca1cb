// The speed each send was keyed at, told to the operator: a monotonic clock stands in for the
// real one and moves on by one unit of the wanted speed at every line call, so every symbol of a
// character lasts that unit.

#include "keyer/converge.h"
#include "operator_fixture.h"

#include <QAccessible>
#include <QLabel>
#include <QtTest>

#include <chrono>

using Kind = platform::RecordingDialogPresenter::Kind;
using SteadyClock = std::chrono::steady_clock;

namespace {

enum class Send { Message, Typed, MessageWithSlowNestedCommand, MessageWithWaitingMessage };

struct SpeedFixture {
    OperatorFixture f;
    std::unique_ptr<TcwFm> w;
    SteadyClock::time_point now{};
    SteadyClock::duration unit{};

    explicit SpeedFixture(double keyedWpm) {
        keyAt(keyedWpm);
        f.storeKeyingLine(QStringLiteral("RTS"));
        OperatorServices seams = f.seams();
        seams.monotonic = [this] { return now; };
        w = std::make_unique<TcwFm>(std::move(seams));
        OperatorFixture::makeFast(*w);
        f.port->afterCall = [this](const platform::RecordingBackend::Event&) { now += unit; };
        f.showActive(*w);
    }

    void keyAt(double wpm) {
        unit = std::chrono::duration_cast<SteadyClock::duration>(
            std::chrono::duration<double>(keyer::unitSeconds(wpm)));
    }

    QString hint() const { return parts(w).StatusBar1()->panelToolTip(1); }
    QStringList offers() const { return f.dialogs.texts(Kind::Offer); }
};

} // namespace

Q_DECLARE_METATYPE(Send)

class TstSpeedTold : public QObject {
    Q_OBJECT
private slots:
    void keyedSpeedIsTold_data();
    void keyedSpeedIsTold();
    void offerRunsACalibrationThatIsNotJudged();
    void offeredOnceUntilASendIsWithinTolerance();
    void offerSaysNothingOfPasses_data();
    void offerSaysNothingOfPasses();
};

void TstSpeedTold::keyedSpeedIsTold_data() {
    QTest::addColumn<Send>("send");
    QTest::addColumn<double>("keyedWpm");
    QTest::addColumn<QString>("told");
    QTest::addColumn<bool>("offered");
    // Message 1 holds "PARIS": " PARIS " is 67 units.
    QTest::newRow("message at the set speed")
        << Send::Message << 20.0 << "Last send keyed at the set speed (20 wpm)" << false;
    QTest::newRow("message 25 % fast")
        << Send::Message << 25.0 << "Last send keyed at 25.0 wpm, 25 % fast (set: 20 wpm)" << true;
    QTest::newRow("message 9 % slow: told, not offered")
        << Send::Message << 18.2 << "Last send keyed at 18.2 wpm, 9 % slow (set: 20 wpm)" << false;
    QTest::newRow("message 12 % slow")
        << Send::Message << 17.6 << "Last send keyed at 17.6 wpm, 12 % slow (set: 20 wpm)" << true;
    // A typed E is 5 units: too short to judge, however far off.
    QTest::newRow("typed E 50 % fast: told, not offered")
        << Send::Typed << 30.0 << "Last send keyed at 30.0 wpm, 50 % fast (set: 20 wpm)" << false;
    // A command between two characters that takes a minute is no part of the send's time.
    QTest::newRow("a nested command's time is left out")
        << Send::MessageWithSlowNestedCommand << 20.0 << "Last send keyed at the set speed (20 wpm)"
        << false;
    // Message 2 (" E ", 21 units), pressed during Message 1, waits for it and is keyed after it at
    // twice the speed: each is measured on its own, and Message 2 is told last.
    QTest::newRow("a message that waited is measured apart")
        << Send::MessageWithWaitingMessage << 20.0
        << "Last send keyed at 40.0 wpm, 100 % fast (set: 20 wpm)" << true;
}

void TstSpeedTold::keyedSpeedIsTold() {
    QFETCH(Send, send);
    QFETCH(double, keyedWpm);
    QFETCH(QString, told);
    QFETCH(bool, offered);
    SpeedFixture s(keyedWpm);
    const QString panelText = parts(s.w).StatusBar1()->panelText(1);
    parts(s.w).Edit2()->setText(QStringLiteral("PARIS"));
    parts(s.w).Edit3()->setText(QStringLiteral("E"));
    int calls = 0;
    std::optional<keyer::KeyedSpeed> first;
    switch (send) {
    case Send::Message:
        parts(s.w).Button11()->Click();
        break;
    case Send::Typed:
        QTest::keyClicks(parts(s.w).memo1(), QStringLiteral("e"));
        break;
    case Send::MessageWithSlowNestedCommand:
        s.f.port->afterCall = [&](const platform::RecordingBackend::Event&) {
            s.now += s.unit;
            if (++calls == 1)
                QMetaObject::invokeMethod(
                    s.w.get(), [&] { s.now += std::chrono::minutes(1); }, Qt::QueuedConnection);
        };
        parts(s.w).Button11()->Click();
        break;
    case Send::MessageWithWaitingMessage: {
        const int message1Calls =
            static_cast<int>(expectedCalls(QStringLiteral(" PARIS "), 'R').count(' ')) + 1;
        s.f.port->afterCall = [&, message1Calls](const platform::RecordingBackend::Event&) {
            s.now += s.unit;
            ++calls;
            if (calls == 9) // the first element of "P": Message 2 is pressed
                QMetaObject::invokeMethod(
                    s.w.get(), [&] { parts(s.w).Button13()->Click(); }, Qt::QueuedConnection);
            if (calls == message1Calls) // Message 1's last symbol: Message 2 keys twice as fast
                s.keyAt(40);
            if (calls == message1Calls + 1) // Message 2's first symbol: Message 1 was measured
                first = s.w->lastKeyedSpeed();
        };
        parts(s.w).Button11()->Click();
        QVERIFY(first);
        QCOMPARE(first->units, 67);
        QCOMPARE(QString::fromStdString(keyer::keyedSpeedText(*first)),
                 QStringLiteral("Last send keyed at the set speed (20 wpm)"));
        QCOMPARE(s.w->lastKeyedSpeed()->units, 21);
        break;
    }
    }
    QVERIFY(s.w->lastKeyedSpeed());
    QVERIFY2(s.hint().startsWith(QStringLiteral("Keying priority: ")), qPrintable(s.hint()));
    QVERIFY2(s.hint().endsWith(QLatin1Char('\n') + told), qPrintable(s.hint()));
    // A screen reader reads it as the panel's description.
    const QList<QLabel*> panels =
        parts(s.w).StatusBar1()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(panels.size() > 1);
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(panels.at(1));
    QVERIFY(panel);
    QCOMPARE(panel->text(QAccessible::Description), s.hint());
    // The panel's own text is the calibration's, as before.
    QCOMPARE(parts(s.w).StatusBar1()->panelText(1), panelText);
    QCOMPARE(s.offers().size(), offered ? 1 : 0);
    if (offered) {
        QCOMPARE(s.f.dialogs.shown.last().title, QStringLiteral("Keying speed"));
        QCOMPARE(s.f.dialogs.shown.last().action, QStringLiteral("Calibrate"));
        QVERIFY(s.offers().last().contains(QStringLiteral("Calibrate again now?")));
    }
}

void TstSpeedTold::offerRunsACalibrationThatIsNotJudged() {
    SpeedFixture s(25);
    parts(s.w).Edit2()->setText(QStringLiteral("PARIS"));
    parts(s.w).Button11()->Click();
    QCOMPARE(s.offers().size(), 1);
    const QString hint = s.hint();
    s.f.port->clear();
    s.f.clockTexts = {QStringLiteral("10:00:00"), QStringLiteral("10:00:15"),
                      QStringLiteral("10:00:20"), QStringLiteral("10:00:35")};
    s.f.clockReads = 0;
    s.f.dialogs.shown.last().run(); // "Calibrate"
    // Both test runs were keyed: the calibration ran, as the toolbar's "Calibrate" runs it.
    const QString testText = QString::fromLatin1(keyer::kCalibrationText);
    QCOMPARE(s.f.port->lineCalls(),
             QStringLiteral("R1 R1 %1 R1 R1 %1 R1").arg(expectedCalls(testText, 'R')));
    QCOMPARE(parts(s.w).Label8()->text(), QStringLiteral("Calibrated"));
    // Its test runs, keyed at trial factors, are neither told nor judged.
    QCOMPARE(s.hint(), hint);
    QCOMPARE(s.offers().size(), 1);
    // After it a send still off the set speed is offered again.
    parts(s.w).Button11()->Click();
    QCOMPARE(s.offers().size(), 2);
}

void TstSpeedTold::offeredOnceUntilASendIsWithinTolerance() {
    SpeedFixture s(25);
    parts(s.w).Edit2()->setText(QStringLiteral("PARIS"));
    parts(s.w).Button11()->Click();
    parts(s.w).Button11()->Click();
    QCOMPARE(s.offers().size(), 1); // not a box after every send
    s.keyAt(20.5);
    parts(s.w).Button11()->Click();
    s.keyAt(25);
    parts(s.w).Button11()->Click();
    QCOMPARE(s.offers().size(), 2);
}

void TstSpeedTold::offerSaysNothingOfPasses_data() {
    QTest::addColumn<int>("wpm");
    // A unit is the factor times the inner loop count divided by the speed, exact to the step:
    // at factor 400 and 70 wpm no longer 5 whole passes where 5.71 are due. A send off the set
    // speed is the calibration's at every speed, and the box says nothing of passes.
    QTest::newRow("70 wpm") << 70;
    QTest::newRow("40 wpm") << 40;
}

void TstSpeedTold::offerSaysNothingOfPasses() {
    QFETCH(int, wpm);
    SpeedFixture s(wpm * 1.14);
    parts(s.w).SpinEdit2()->setValue(400);
    parts(s.w).SpinEdit1()->setValue(wpm);
    parts(s.w).Edit2()->setText(QStringLiteral("PARIS"));
    parts(s.w).Button11()->Click();
    QCOMPARE(s.offers().size(), 1);
    QVERIFY(s.offers().first().contains(QStringLiteral("14 % faster")));
    QVERIFY(!s.offers().first().contains(QStringLiteral("passes")));
}

QTEST_MAIN(TstSpeedTold)
#include "tst_speed_told.moc"
