// The speed a send was keyed at, from the units of its characters and the time each took.

#include "keyer/keyed_speed.h"

#include <QtTest>

#include <chrono>

using namespace keyer;
using std::chrono::nanoseconds;

namespace {

// The time `units` take at `wpm`.
nanoseconds at(double wpm, std::int64_t units) {
    return nanoseconds(static_cast<std::int64_t>(std::llround(unitSeconds(wpm) * 1e9)) * units);
}

// One character of `units` units keyed at `keyedWpm` while `setWpm` was set.
struct Character {
    std::int64_t units;
    int setWpm;
    double keyedWpm;
};

} // namespace

Q_DECLARE_METATYPE(QList<Character>)

class TstKeyedSpeed : public QObject {
    Q_OBJECT
private slots:
    void send_data();
    void send();
    void nestedSendsAreMeasuredApart();
    void nothingMeasurable_data();
    void nothingMeasurable();
    void texts_data();
    void texts();
};

void TstKeyedSpeed::send_data() {
    QTest::addColumn<QList<Character>>("characters");
    QTest::addColumn<double>("keyedWpm");
    QTest::addColumn<double>("setWpm");
    QTest::addColumn<bool>("told");
    // "PARIS " is 59 units: P 15, A 9, R 11, I 7, S 9, space 8.
    const QList<Character> paris20 = {{15, 20, 20}, {9, 20, 20}, {11, 20, 20},
                                      {7, 20, 20},  {9, 20, 20}, {8, 20, 20}};
    QTest::newRow("PARIS at the set 20 wpm") << paris20 << 20.0 << 20.0 << false;
    QList<Character> fast = paris20;
    for (Character& c : fast)
        c.keyedWpm = 25; // units of 40.7 ms at 20 wpm set: what a calibration under load gives
    QTest::newRow("PARIS 25 % fast") << fast << 25.0 << 20.0 << true;
    QList<Character> slightly = paris20;
    for (Character& c : slightly)
        c.keyedWpm = 21.8;
    QTest::newRow("9 % fast is tolerated") << slightly << 21.8 << 20.0 << false;
    QList<Character> slow = paris20;
    for (Character& c : slow)
        c.keyedWpm = 17.8;
    QTest::newRow("11 % slow is told") << slow << 17.8 << 20.0 << true;
    // Under 20 units nothing is judged, however far off.
    QTest::newRow("E then a space, 13 units, 50 % fast")
        << QList<Character>{{5, 20, 30}, {8, 20, 30}} << 30.0 << 20.0 << false;
    QTest::newRow("20 units, 50 % fast")
        << QList<Character>{{5, 20, 30}, {7, 20, 30}, {8, 20, 30}} << 30.0 << 20.0 << true;
    // Speed steps within a send: each character against its own set speed. 15 units at 20 and
    // 15 at 40 take the time of 30 units at 26.67 wpm.
    QTest::newRow("steps from 20 to 40, each keyed as set")
        << QList<Character>{{15, 20, 20}, {15, 40, 40}} << (80.0 / 3) << (80.0 / 3) << false;
    QTest::newRow("steps from 20 to 40, the second part keyed at 20")
        << QList<Character>{{15, 20, 20}, {15, 40, 20}} << 20.0 << (80.0 / 3) << true;
}

void TstKeyedSpeed::send() {
    QFETCH(QList<Character>, characters);
    QFETCH(double, keyedWpm);
    QFETCH(double, setWpm);
    QFETCH(bool, told);
    SendSpeedMeter meter;
    meter.beginSend();
    for (const Character& c : characters)
        meter.characterKeyed(c.units, c.setWpm, at(c.keyedWpm, c.units));
    const std::optional<KeyedSpeed> s = meter.endSend();
    QVERIFY(s);
    QVERIFY(!meter.sending());
    QVERIFY2(std::abs(s->keyedWpm() - keyedWpm) < 1e-6, qPrintable(QString::number(s->keyedWpm())));
    QVERIFY2(std::abs(s->setWpm() - setWpm) < 1e-6, qPrintable(QString::number(s->setWpm())));
    QCOMPARE(s->offTheSetSpeed(), told);
}

// A message sent between two characters of another send is a send of its own; the outer send's
// figure holds its own characters only.
void TstKeyedSpeed::nestedSendsAreMeasuredApart() {
    SendSpeedMeter meter;
    meter.beginSend();
    meter.characterKeyed(15, 20, at(20, 15));
    meter.beginSend();
    meter.characterKeyed(30, 20, at(40, 30));
    const std::optional<KeyedSpeed> inner = meter.endSend();
    meter.characterKeyed(15, 20, at(20, 15));
    const std::optional<KeyedSpeed> outer = meter.endSend();
    QVERIFY(inner && outer);
    QCOMPARE(inner->units, 30);
    QVERIFY(std::abs(inner->keyedWpm() - 40) < 1e-6);
    QCOMPARE(outer->units, 30);
    QVERIFY(std::abs(outer->keyedWpm() - 20) < 1e-6);
}

void TstKeyedSpeed::nothingMeasurable_data() {
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("setWpm");
    QTest::addColumn<qint64>("tookNs");
    QTest::newRow("no time taken (units of no passes)") << 10 << 20 << qint64(0);
    QTest::newRow("no units (cut before its first)") << 0 << 20 << qint64(1000);
    QTest::newRow("no speed set") << 10 << 0 << qint64(1000);
}

void TstKeyedSpeed::nothingMeasurable() {
    QFETCH(int, units);
    QFETCH(int, setWpm);
    QFETCH(qint64, tookNs);
    SendSpeedMeter meter;
    // A character outside any send is not measured.
    meter.characterKeyed(units, setWpm, nanoseconds(tookNs));
    QVERIFY(!meter.endSend());
    meter.beginSend();
    meter.characterKeyed(units, setWpm, nanoseconds(tookNs));
    QVERIFY(!meter.endSend());
}

void TstKeyedSpeed::texts_data() {
    QTest::addColumn<double>("keyedWpm");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("warningStart");
    QTest::newRow("fast") << 24.8 << "Last send keyed at 24.8 wpm, 24 % fast (set: 20 wpm)"
                          << "The last send was keyed at 24.8 wpm, 24 % faster than the 20 wpm "
                             "set.";
    QTest::newRow("slow") << 17.0 << "Last send keyed at 17.0 wpm, 15 % slow (set: 20 wpm)"
                          << "The last send was keyed at 17.0 wpm, 15 % slower than the 20 wpm "
                             "set.";
    QTest::newRow("at the set speed") << 20.05 << "Last send keyed at the set speed (20 wpm)"
                                      << "";
}

void TstKeyedSpeed::texts() {
    QFETCH(double, keyedWpm);
    QFETCH(QString, hint);
    QFETCH(QString, warningStart);
    KeyedSpeed s;
    s.units = 59;
    s.setSeconds = 59 * unitSeconds(20);
    s.seconds = 59 * unitSeconds(keyedWpm);
    QCOMPARE(QString::fromStdString(keyedSpeedText(s)), hint);
    const QString warning = QString::fromStdString(offSpeedText(s));
    QVERIFY2(warning.startsWith(warningStart), qPrintable(warning));
    QVERIFY(warning.contains(QStringLiteral("Calibrate again now?")));
}

QTEST_APPLESS_MAIN(TstKeyedSpeed)
#include "tst_keyed_speed.moc"
