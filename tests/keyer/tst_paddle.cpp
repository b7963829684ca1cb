#include "keyer/paddle.h"
#include "paddle_timeline.h"

#include <QtTest>

using namespace keyer;

Q_DECLARE_METATYPE(keyer::PaddleMode)

namespace {

// Timelines in units: "a2.5-3" is seen only by the sample in the middle of unit 2.

struct Run {
    QString line;     // one symbol per unit: "1" key down, "0" key up
    QString elements; // the elements the keyer timed, in order: ".-"
    int trippedAt = -1;
    bool idleAtEnd = false;
};

// Drives the keyer as the unit loop does: `next` at the start of each unit, and `sample` once in
// its middle unless `samples` is false.
Run drive(PaddleKeyer& keyer, const QString& timeline, int units, bool samples = true) {
    const QList<Closing> closings = parseTimeline(timeline);
    Run run;
    for (int t = 0; t < units; ++t) {
        const PaddleStep s = keyer.next(contactsAt(closings, t));
        run.line += s.keyDown ? QLatin1Char('1') : QLatin1Char('0');
        if (s.element)
            run.elements += QLatin1Char(s.element);
        if (s.watchdogTripped && run.trippedAt < 0)
            run.trippedAt = t;
        if (samples)
            keyer.sample(contactsAt(closings, t + 0.5));
    }
    run.idleAtEnd = keyer.idle();
    return run;
}

} // namespace

class TstPaddle : public QObject {
    Q_OBJECT
private slots:
    void keyed_data();
    void keyed();
    void watchdog_data();
    void watchdog();
    void watchdogUnits_data();
    void watchdogUnits();
    void loopEndsAtRest();
};

void TstPaddle::keyed_data() {
    QTest::addColumn<PaddleMode>("mode");
    QTest::addColumn<bool>("swap");
    QTest::addColumn<QString>("timeline");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("elements");
    const PaddleMode B = PaddleMode::IambicB, A = PaddleMode::IambicA, U = PaddleMode::Ultimatic,
                     G = PaddleMode::Bug, S = PaddleMode::Straight;

    // One contact: a dot is one unit down and one up, a dash three and one; held, it repeats.
    for (PaddleMode m : {B, A, U}) {
        const QByteArray n = QByteArray::number(int(m));
        QTest::newRow("dit tapped " + n) << m << false << "i0-1"
                                         << "1000"
                                         << ".";
        QTest::newRow("dit held 5 " + n) << m << false << "i0-5"
                                         << "10101000"
                                         << "...";
        QTest::newRow("dah held 4 " + n) << m << false << "a0-4"
                                         << "1110000000"
                                         << "-";
        QTest::newRow("dah held 5 " + n) << m << false << "a0-5"
                                         << "1110111000"
                                         << "--";
        // Dot memory: the dit tapped and released inside a dash is keyed after it.
        QTest::newRow("dot memory " + n) << m << false << "a0-4 i1.5-2"
                                         << "11101000"
                                         << "-.";
        // Dash memory: the dah tapped inside a dot.
        QTest::newRow("dash memory " + n) << m << false << "i0-1 a0.5-1"
                                          << "10111000"
                                          << ".-";
        // The same contact released and closed again inside its own element.
        QTest::newRow("dit again " + n) << m << false << "i0-1 i1.5-2"
                                        << "10100000"
                                        << "..";
        // Swap: the Dah input keys dots, the Dit input dashes.
        QTest::newRow("swap dit " + n) << m << true << "a0-1"
                                       << "1000"
                                       << ".";
        QTest::newRow("swap dah " + n) << m << true << "i0-1"
                                       << "11100000"
                                       << "-";
    }

    // A squeeze from rest, both at once: the dot first, then alternating. Released at 8, while
    // the dot at 6 is keyed: B keys the dash after it too, A stops after the dot.
    QTest::newRow("squeeze B") << B << false << "i0-8 a0-8"
                               << "10111010111000"
                               << ".-.-";
    QTest::newRow("squeeze A") << A << false << "i0-8 a0-8"
                               << "10111010000000"
                               << ".-.";
    // "C" by a squeeze from the dah, released during the second dah: B keys C, A keys K.
    QTest::newRow("late release B") << B << false << "a0-7 i1-7"
                                    << "1110101110100000"
                                    << "-.-.";
    QTest::newRow("late release A") << A << false << "a0-7 i1-7"
                                    << "1110101110000000"
                                    << "-.-";
    // A squeeze released inside its first element: B one element more, A none.
    QTest::newRow("short squeeze B") << B << false << "i0-1 a0-1"
                                     << "10111000"
                                     << ".-";
    QTest::newRow("short squeeze A") << A << false << "i0-1 a0-1"
                                     << "10000000"
                                     << ".";

    // Ultimatic: with both closed the one closed last repeats; when it opens, the other goes on.
    QTest::newRow("ultimatic dit last") << U << false << "a0-12 i2-7"
                                        << "1110101011100000"
                                        << "-..-";
    QTest::newRow("iambic A same") << A << false << "a0-12 i2-7"
                                   << "1110101110111000"
                                   << "-.--";
    QTest::newRow("ultimatic dah last") << U << false << "i0-12 a3-12"
                                        << "1010111011100000"
                                        << "..--";
    QTest::newRow("ultimatic both at once") << U << false << "i0-1 a0-1"
                                            << "1000"
                                            << ".";

    // Bug: automatic dots; the dah contact keys the line as it is, then at least one unit up.
    QTest::newRow("bug dots") << G << false << "i0-5"
                              << "10101000"
                              << "...";
    QTest::newRow("bug straight dah") << G << false << "a0-5"
                                      << "11111000"
                                      << "";
    QTest::newRow("bug dah then dot") << G << false << "a0-2 i2-4"
                                      << "11010000"
                                      << ".";
    QTest::newRow("bug no memory") << G << false << "i0-1 i1.5-2"
                                   << "10000000"
                                   << ".";
    QTest::newRow("bug swap") << G << true << "i0-3"
                              << "11100000"
                              << "";

    // Straight: the dit contact is the line, unit by unit; the dah contact keys nothing.
    QTest::newRow("straight") << S << false << "i0-3 i5-6"
                              << "11100100"
                              << "";
    QTest::newRow("straight dah") << S << false << "a0-3"
                                  << "00000000"
                                  << "";
    QTest::newRow("straight swap") << S << true << "a0-3"
                                   << "11100000"
                                   << "";
}

void TstPaddle::keyed() {
    QFETCH(PaddleMode, mode);
    QFETCH(bool, swap);
    QFETCH(QString, timeline);
    QFETCH(QString, line);
    QFETCH(QString, elements);
    PaddleKeyer keyer(mode, swap, 1000);
    const Run run = drive(keyer, timeline, line.size());
    QCOMPARE(run.line, line);
    QCOMPARE(run.elements, elements);
    QCOMPARE(run.trippedAt, -1);
    QVERIFY(run.idleAtEnd);
    // Contacts that change only at unit starts are keyed the same when seen only by `next`.
    if (!timeline.contains(QLatin1Char('.'))) {
        PaddleKeyer unsampled(mode, swap, 1000);
        QCOMPARE(drive(unsampled, timeline, line.size(), false).line, line);
    }
}

void TstPaddle::watchdog_data() {
    QTest::addColumn<PaddleMode>("mode");
    QTest::addColumn<QString>("timeline");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("trippedAt");
    const QString quiet16 = QString(16, QLatin1Char('0'));
    // Bound 6 units: the 7th unit seen closed trips it. What is under way ends; nothing more
    // until the contact opens (20); closed again at 22 it keys.
    QTest::newRow("iambic dit held") << PaddleMode::IambicB << "i0-20 i22-24"
                                     << "101010" + quiet16 + "1000" << 6;
    QTest::newRow("iambic dah held: the dash ends whole")
        << PaddleMode::IambicA << "a0-20 a22-24"
        << "11101110" + QString(14, '0') + "1110" << 6;
    QTest::newRow("straight held: up at once") << PaddleMode::Straight << "i0-20 i22-24"
                                               << "111111" + quiet16 + "1100" << 6;
    QTest::newRow("bug dah held") << PaddleMode::Bug << "a0-20 a22-24"
                                  << "111111" + quiet16 + "1100" << 6;
    // The other contact still keys while one is held off.
    QTest::newRow("other contact works") << PaddleMode::IambicB << "a0-20 i10-11"
                                         << "11101110" + QString(2, '0') + "10" + "0000" << 6;
    QTest::newRow("within bound") << PaddleMode::IambicB << "i0-6"
                                  << "1010100000" << -1;
}

void TstPaddle::watchdog() {
    QFETCH(PaddleMode, mode);
    QFETCH(QString, timeline);
    QFETCH(QString, line);
    QFETCH(int, trippedAt);
    PaddleKeyer keyer(mode, false, 6);
    const Run run = drive(keyer, timeline, line.size());
    QCOMPARE(run.line, line);
    QCOMPARE(run.trippedAt, trippedAt);
}

void TstPaddle::watchdogUnits_data() {
    QTest::addColumn<int>("wpm");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("units");
    // A unit is 1.2 s / wpm: 5 s at 20 wpm is 83.3 units, rounded up.
    QTest::newRow("20 wpm 5 s") << 20 << 5.0 << 84;
    QTest::newRow("12 wpm 5 s") << 12 << 5.0 << 50;
    QTest::newRow("60 wpm 3 s") << 60 << 3.0 << 150;
    QTest::newRow("no speed") << 0 << 5.0 << 5;
    QTest::newRow("no time") << 20 << 0.0 << 1;
}

void TstPaddle::watchdogUnits() {
    QFETCH(int, wpm);
    QFETCH(double, seconds);
    QFETCH(int, units);
    QCOMPARE(paddleWatchdogUnits(wpm, seconds), units);
}

// The loop of the header: from a dah tapped at rest, it runs the dash and its unit up, then
// stops, and a keyer at rest with nothing closed is idle.
void TstPaddle::loopEndsAtRest() {
    PaddleKeyer keyer(PaddleMode::IambicB);
    QVERIFY(keyer.idle());
    QString line;
    Contacts c{false, true};
    do {
        line += keyer.next(c).keyDown ? QLatin1Char('1') : QLatin1Char('0');
        c = Contacts{};
        QVERIFY(line.size() < 100);
    } while (!keyer.idle());
    QCOMPARE(line, QStringLiteral("1110"));
}

QTEST_APPLESS_MAIN(TstPaddle)
#include "tst_paddle.moc"
