// What the WinKeyer port tells its host unasked: the status byte on every change and only then
// (BUSY around a send, BREAKIN around a paddle break-in, XOFF/XON with hysteresis over the
// buffer), the speed-pot byte within the pot's range, and the mode register's bits.

#include "keyer/winkeyer_status.h"

#include <QtTest>

#include <optional>

using namespace keyer::winkeyer;

class TstWinKeyerStatus : public QObject {
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
    void flood_data();
    void flood();
    void statusRequestAnswersTheState();
    void potByte_data();
    void potByte();
    void potChangedOnly();
    void modeRegister_data();
    void modeRegister();
};

namespace {

// A step: "send", "idle", "break", "unbreak", "wait", "unwait", "down", "up", "wk1", "q<n>".
std::optional<std::uint8_t> apply(StatusMachine& m, const QString& step) {
    if (step == QLatin1String("send"))
        return m.setSending(true);
    if (step == QLatin1String("idle"))
        return m.setSending(false);
    if (step == QLatin1String("break"))
        return m.setBreakIn(true);
    if (step == QLatin1String("unbreak"))
        return m.setBreakIn(false);
    if (step == QLatin1String("wait"))
        return m.setWait(true);
    if (step == QLatin1String("unwait"))
        return m.setWait(false);
    if (step == QLatin1String("down"))
        return m.setKeyDown(true);
    if (step == QLatin1String("up"))
        return m.setKeyDown(false);
    if (step == QLatin1String("wk1")) {
        m.setWk1Mode(true);
        return std::nullopt;
    }
    if (step.startsWith(QLatin1Char('q')))
        return m.setQueued(step.mid(1).toUInt());
    qFatal("unknown step %s", qPrintable(step));
}

// The bytes sent over the steps, in hex, "-" for a step that sends nothing.
QString run(StatusMachine& m, const QString& steps) {
    QStringList sent;
    for (const QString& step : steps.split(QLatin1Char(' '))) {
        const auto b = apply(m, step);
        sent << (b ? QString::number(*b, 16) : QStringLiteral("-"));
    }
    return sent.join(QLatin1Char(' '));
}

} // namespace

void TstWinKeyerStatus::steps_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("sent");
    QTest::newRow("a send: BUSY at its start and its end, nothing between")
        << "send q3 q2 send q1 q0 idle"
        << "c4 - - - - - c0";
    QTest::newRow("idle again is no change") << "idle idle"
                                             << "- -";
    QTest::newRow("break-in while idle: c6 then c0") << "break unbreak"
                                                     << "c6 c0";
    QTest::newRow("break-in during a send keeps BUSY after it") << "send break unbreak idle"
                                                                << "c4 c6 c4 c0";
    QTest::newRow("wait") << "wait unwait"
                          << "d0 c0";
    QTest::newRow("key down not told in WK2 mode") << "down up"
                                                   << "- -";
    QTest::newRow("key down told in WK1 mode") << "wk1 down up"
                                               << "- c8 c0";
    QTest::newRow("XOFF with BUSY") << "send q86 q43 q42 idle"
                                    << "c4 c5 - c4 c0";
}

void TstWinKeyerStatus::steps() {
    QFETCH(QString, steps);
    QFETCH(QString, sent);
    StatusMachine m;
    QCOMPARE(run(m, steps), sent);
}

void TstWinKeyerStatus::flood_data() {
    // A 128-byte buffer: XOFF above two thirds (86 and more), XON below a third (42 and less).
    QTest::addColumn<int>("bufferSize");
    QTest::addColumn<int>("xoffAt");
    QTest::addColumn<int>("xonAt");
    QTest::newRow("the hardware's 128") << int(kBufferSize) << 86 << 42;
    QTest::newRow("30") << 30 << 21 << 9;
    QTest::newRow("31") << 31 << 21 << 10;
}

void TstWinKeyerStatus::flood() {
    // A host floods one byte at a time up to the full buffer, then the keyer drains it: XOFF is
    // sent once on the way up, XON once on the way down, and nothing else.
    QFETCH(int, bufferSize);
    QFETCH(int, xoffAt);
    QFETCH(int, xonAt);
    StatusMachine m(static_cast<std::size_t>(bufferSize));
    QCOMPARE(m.setSending(true), std::optional<std::uint8_t>(0xC4));
    int xoffSeen = -1;
    for (int q = 1; q <= bufferSize; ++q) {
        const auto b = m.setQueued(static_cast<std::size_t>(q));
        if (b) {
            QCOMPARE(xoffSeen, -1);
            QCOMPARE(*b, std::uint8_t(0xC5));
            xoffSeen = q;
        }
    }
    QCOMPARE(xoffSeen, xoffAt);
    QVERIFY(m.xoff());
    int xonSeen = -1;
    for (int q = bufferSize - 1; q >= 0; --q) {
        const auto b = m.setQueued(static_cast<std::size_t>(q));
        if (b) {
            QCOMPARE(xonSeen, -1);
            QCOMPARE(*b, std::uint8_t(0xC4));
            xonSeen = q;
        }
    }
    QCOMPARE(xonSeen, xonAt);
    // Between the marks the flag holds: up again to just below XOFF sends nothing.
    for (int q = xonAt; q < xoffAt; ++q)
        QCOMPARE(m.setQueued(static_cast<std::size_t>(q)), std::optional<std::uint8_t>());
}

void TstWinKeyerStatus::statusRequestAnswersTheState() {
    StatusMachine m;
    QCOMPARE(m.status(), std::uint8_t(0xC0));
    m.setSending(true);
    m.setQueued(100);
    QCOMPARE(m.status(), std::uint8_t(0xC5));
    // After clear (a reset, a host open) the state is plain and the next change is told.
    m.clear();
    QCOMPARE(m.status(), std::uint8_t(0xC0));
    QCOMPARE(m.setSending(true), std::optional<std::uint8_t>(0xC4));
}

void TstWinKeyerStatus::potByte_data() {
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("wpm");
    QTest::addColumn<int>("byte");
    QTest::newRow("defaults 10+25, 24 wpm") << -1 << -1 << 24 << 0x80 + 14;
    QTest::newRow("at the minimum") << 10 << 40 << 10 << 0x80;
    QTest::newRow("below the minimum") << 10 << 40 << 5 << 0x80;
    QTest::newRow("top of the range") << 10 << 40 << 50 << 0x80 + 40;
    QTest::newRow("above the range") << 10 << 40 << 70 << 0x80 + 40;
    QTest::newRow("fldigi's 05 0a 28 ff, 24 wpm") << 10 << 40 << 24 << 0x80 + 14;
    QTest::newRow("a range wider than the byte") << 5 << 255 << 99 << 0x80 + 63;
}

void TstWinKeyerStatus::potByte() {
    QFETCH(int, min);
    QFETCH(int, range);
    QFETCH(int, wpm);
    QFETCH(int, byte);
    SpeedPot pot;
    if (min >= 0)
        pot.setup(min, range);
    QCOMPARE(int(pot.byteFor(wpm)), byte);
    QCOMPARE(pot.byteFor(wpm) & 0xC0, 0x80); // never a status byte
}

void TstWinKeyerStatus::potChangedOnly() {
    SpeedPot pot;
    pot.setup(10, 40);
    QCOMPARE(pot.changed(20), std::optional<std::uint8_t>(0x8A));
    QCOMPARE(pot.changed(20), std::optional<std::uint8_t>());
    QCOMPARE(pot.changed(60), std::optional<std::uint8_t>(0xA8));
    QCOMPARE(pot.changed(70), std::optional<std::uint8_t>()); // clamped: the same byte
    pot.setup(10, 40);                                        // a new set-up is told again
    QCOMPARE(pot.changed(70), std::optional<std::uint8_t>(0xA8));
}

void TstWinKeyerStatus::modeRegister_data() {
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("fields");
    QTest::newRow("0x00") << 0x00 << "B";
    QTest::newRow("fldigi's 0xC4") << 0xC4 << "watchdogOff paddleEcho serialEcho B";
    QTest::newRow("serial echo only") << 0x04 << "serialEcho B";
    QTest::newRow("iambic A") << 0x10 << "A";
    QTest::newRow("ultimatic") << 0x20 << "U";
    QTest::newRow("bug, swap") << 0x38 << "swap bug";
    QTest::newRow("autospace") << 0x02 << "autospace B";
    QTest::newRow("contest spacing") << 0x01 << "contest B";
    QTest::newRow("all") << 0xFF << "watchdogOff paddleEcho swap serialEcho autospace contest bug";
}

void TstWinKeyerStatus::modeRegister() {
    QFETCH(int, byte);
    QFETCH(QString, fields);
    const ModeRegister m = ModeRegister::decode(static_cast<std::uint8_t>(byte));
    QStringList f;
    if (m.watchdogOff)
        f << "watchdogOff";
    if (m.paddleEcho)
        f << "paddleEcho";
    if (m.paddleSwap)
        f << "swap";
    if (m.serialEcho)
        f << "serialEcho";
    if (m.autospace)
        f << "autospace";
    if (m.contestSpacing)
        f << "contest";
    const char* modes[] = {"B", "A", "U", "bug"};
    f << modes[static_cast<int>(m.paddleMode)];
    QCOMPARE(f.join(QLatin1Char(' ')), fields);
    QCOMPARE(int(m.encode()), byte);
}

QTEST_APPLESS_MAIN(TstWinKeyerStatus)
#include "tst_winkeyer_status.moc"
