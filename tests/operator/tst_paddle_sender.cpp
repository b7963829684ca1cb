// A send by paddle on the lines: the contacts scripted against the passes of the busy loop (the
// only time the keyer knows), the line calls and PTT waits recorded. Each mode's elements as line
// calls with the unit's steps, the PTT bracket and the hang between characters, transmit off,
// the reaction to a closing while the key is idle, the watchdog, the stop, the decoded text.

#include "keyer/paddle.h"
#include "operator/paddle_sender.h"
#include "paddle_timeline.h"
#include "platform/serial/keying_lines.h"
#include "recording_backend.h"

#include <QtTest>

#include <memory>

using Call = platform::RecordingBackend::Call;
using Log = platform::RecordingBackend::Log;

Q_DECLARE_METATYPE(keyer::PaddleMode)

namespace {

constexpr int kPassesPerUnit = 10;
// A unit of 5 ms at 10 passes: a check every 2 passes is about a millisecond.
constexpr double kUnitSeconds = 0.005;
constexpr int kCheckEvery = 2;

// Timelines (paddle_timeline.h) in units counted in passes of the busy loop, kPassesPerUnit each.

// Lines keying DTR (key down: the line set) with PTT on RTS, a lead of 20 ms and a tail of
// 300 ms, and a paddle whose contacts follow a timeline in passes.
struct PaddleOnLines {
    std::shared_ptr<Log> log = std::make_shared<Log>();
    platform::RecordingBackend backend{log};
    platform::KeyingLines lines{backend};
    std::int64_t passes = 0;
    QList<Closing> timeline;
    bool stopAsked = false;
    QString decoded;
    int watchdogTold = 0;
    QList<std::int64_t> passAtCall; // the pass count at each DTR call
    std::unique_ptr<PaddleSender> paddle;

    explicit PaddleOnLines(keyer::PaddleMode mode = keyer::PaddleMode::IambicB, bool swap = false,
                           bool ptt = true) {
        backend.open(settings::SerialSettings{});
        lines.setKeyDownLevel(settings::KeyDownLevel::Asserted);
        lines.setKeyingLine(keyer::KeyLine::DTR);
        lines.setPttLine(ptt ? keyer::KeyLine::RTS : keyer::KeyLine::None);
        lines.setPttTimes(std::chrono::milliseconds(20), std::chrono::milliseconds(300));
        lines.opened();
        PaddleSender::Environment env;
        env.pace = [] {
            PaddleSender::Pace p;
            p.unitSteps = kPassesPerUnit;
            p.wpm = 20;
            p.unitSeconds = kUnitSeconds;
            p.wordGapUnits = 7;
            return p;
        };
        env.innerLoopCount = [this] {
            ++passes;
            return 1;
        };
        env.stop = [this] { return stopAsked; };
        paddle = std::make_unique<PaddleSender>(lines, env);
        paddle->setContactSource([this] { return contactsNow(); });
        settings::PaddleSettings s;
        s.enabled = true;
        s.mode = mode;
        s.swap = swap;
        paddle->setSettings(s);
        paddle->onDecoded([this](const QString& t) { decoded += t; });
        paddle->onWatchdog([this] { ++watchdogTold; });
        log->afterCall = [this](const platform::RecordingBackend::Event& e) {
            if (e.call == Call::DTR)
                passAtCall << passes;
        };
        log->clear();
    }

    keyer::Contacts contactsNow() const {
        return contactsAt(timeline, static_cast<double>(passes) / kPassesPerUnit);
    }

    // The DTR calls as one symbol per unit ("1" down, "0" up), the paddle's send run once.
    QString keyed(const QString& script) {
        timeline = parseTimeline(script);
        paddle->run();
        QString out;
        for (const auto& e : log->events)
            if (e.call == Call::DTR)
                out += e.level ? QLatin1Char('1') : QLatin1Char('0');
        return out;
    }
};

} // namespace

class TstPaddleSender : public QObject {
    Q_OBJECT

private slots:
    void modesKeyTheirElements_data();
    void modesKeyTheirElements();
    void eachUnitIsTheKeyboardsUnit();
    void pttBracketsTheSend_data();
    void pttBracketsTheSend();
    void transmitOffKeysNothingButIsHeard();
    void closingWhileIdleKeysWithinACheck_data();
    void closingWhileIdleKeysWithinACheck();
    void watchdogStopsAndTells();
    void stopEndsAtOnceUntilOpened();
    void decodedTextIsTold();
    void breakInSeesAClosingWithinACheck();
    void nothingClosedKeysNothing();
    void tapSeenByTheBreakInIsKeyed();
    void supplyOnTheFreeLineStaysAsserted();
};

// One line call per unit, from the first element to a word's gap (7 units) of idle after the
// last; the modes' own rules are tested on the keyer alone, here that the sender keys them.
void TstPaddleSender::modesKeyTheirElements_data() {
    QTest::addColumn<keyer::PaddleMode>("mode");
    QTest::addColumn<bool>("swap");
    QTest::addColumn<QString>("timeline");
    QTest::addColumn<QString>("line");
    using M = keyer::PaddleMode;
    const QString hang = QStringLiteral("000000"); // after the element's own unit up
    QTest::newRow("dit tapped: a dot") << M::IambicB << false << "i0-0.5"
                                       << "10" + hang;
    QTest::newRow("dah tapped: a dash") << M::IambicB << false << "a0-0.5"
                                        << "1110" + hang;
    QTest::newRow("swapped: the dit contact keys a dash") << M::IambicB << true << "i0-0.5"
                                                          << "1110" + hang;
    QTest::newRow("dit held: dots") << M::IambicA << false << "i0-4.5"
                                    << "101010" + hang;
    // A squeeze released during the dash: iambic B keys one dot more, iambic A none.
    QTest::newRow("iambic B squeeze") << M::IambicB << false << "i0-2.5 a0-2.5"
                                      << "10111010" + hang;
    QTest::newRow("iambic A squeeze") << M::IambicA << false << "i0-2.5 a0-2.5"
                                      << "101110" + hang;
    QTest::newRow("straight: as held") << M::Straight << false << "i0-3"
                                       << "1110" + hang;
    QTest::newRow("bug: straight dash") << M::Bug << false << "a0-4"
                                        << "11110" + hang;
}

void TstPaddleSender::modesKeyTheirElements() {
    QFETCH(keyer::PaddleMode, mode);
    QFETCH(bool, swap);
    QFETCH(QString, timeline);
    QFETCH(QString, line);
    PaddleOnLines p(mode, swap);
    QCOMPARE(p.keyed(timeline), line);
}

// A unit is the keyboard's: the unit's steps in passes of the inner loop count, the same for a
// key-down and a key-up unit while an element is under way.
void TstPaddleSender::eachUnitIsTheKeyboardsUnit() {
    PaddleOnLines p;
    QCOMPARE(p.keyed(QStringLiteral("a0-0.5")), QStringLiteral("1110000000"));
    // From the first call to the call of the last unit: nine whole units, each with its checks
    // (a read every kCheckEvery passes costs no pass of its own).
    for (int i = 1; i < p.passAtCall.size(); ++i)
        QCOMPARE(p.passAtCall.at(i) - p.passAtCall.at(i - 1), std::int64_t(kPassesPerUnit));
}

// PTT on with the paddle's lead before the first element, off the tail after the last key-up;
// characters within a word's gap stay one send, one bracket.
void TstPaddleSender::pttBracketsTheSend_data() {
    QTest::addColumn<QString>("timeline");
    QTest::addColumn<QString>("sequence");
    QTest::newRow("one dot") << "i0-0.5"
                             << "R1 W20 D1 D0 D0 D0 D0 D0 D0 D0 T300";
    QTest::newRow("two characters in one bracket")
        << "i0-0.5 i4-4.5"
        << "R1 W20 D1 D0 D0 D0 D1 D0 D0 D0 D0 D0 D0 D0 T300";
}

void TstPaddleSender::pttBracketsTheSend() {
    QFETCH(QString, timeline);
    QFETCH(QString, sequence);
    PaddleOnLines p;
    p.timeline = parseTimeline(timeline);
    p.paddle->run();
    QCOMPARE(p.log->sequence(), sequence);
    QVERIFY(p.lines.pttOn());
    p.log->runTails();
    QVERIFY(!p.lines.pttOn());
    QCOMPARE(p.log->lastLevel(Call::RTS), 0);
}

void TstPaddleSender::transmitOffKeysNothingButIsHeard() {
    PaddleOnLines p;
    p.lines.setTransmitOff(true);
    QString heard;
    p.lines.setKeyListener(
        [&heard](bool down) { heard += down ? QLatin1Char('1') : QLatin1Char('0'); });
    p.log->clear();
    p.timeline = parseTimeline(QStringLiteral("a0-0.5"));
    p.paddle->run();
    QCOMPARE(p.log->lastLevel(Call::DTR), 0);
    for (const auto& e : p.log->events)
        QVERIFY2(!((e.call == Call::DTR || e.call == Call::RTS) && e.level), "a line went on");
    QVERIFY(heard.startsWith(QLatin1Char('1')));
    QVERIFY(heard.contains(QLatin1Char('0')));
}

// Between two characters of a paddle send the key is up and the keyer idle: a closing ends the
// unit at the next check, and the next element keys down then.
void TstPaddleSender::closingWhileIdleKeysWithinACheck_data() {
    QTest::addColumn<double>("closesAt");
    QTest::newRow("early in a unit") << 3.1;
    QTest::newRow("in the middle") << 3.5;
    QTest::newRow("late") << 3.9;
    QTest::newRow("a word later") << 6.35;
}

void TstPaddleSender::closingWhileIdleKeysWithinACheck() {
    QFETCH(double, closesAt);
    PaddleOnLines p;
    p.timeline = parseTimeline(QStringLiteral("i0-0.5 i%1-%2").arg(closesAt).arg(closesAt + 0.5));
    p.paddle->run();
    const std::int64_t closingPass =
        static_cast<std::int64_t>(std::ceil(closesAt * kPassesPerUnit));
    std::int64_t downPass = -1;
    int downs = 0;
    for (int i = 0, calls = 0; i < p.log->events.size(); ++i) {
        const auto& e = p.log->events.at(i);
        if (e.call != Call::DTR)
            continue;
        if (e.level && ++downs == 2)
            downPass = p.passAtCall.at(calls);
        ++calls;
    }
    QVERIFY2(downPass >= 0, "the second closing keyed nothing");
    QVERIFY(downPass >= closingPass);
    QVERIFY2(
        downPass - closingPass <= kCheckEvery,
        qPrintable(QStringLiteral("closed at pass %1, down at %2").arg(closingPass).arg(downPass)));
}

// A contact held closed keys the watchdog's bound of units (5 s at 20 wpm: 84 units), tells it
// once, and keys nothing more until it opens; closed again, it keys.
void TstPaddleSender::watchdogStopsAndTells() {
    PaddleOnLines p(keyer::PaddleMode::Straight);
    const QString line = p.keyed(QStringLiteral("i0-1000"));
    QCOMPARE(p.watchdogTold, 1);
    const int downs = static_cast<int>(line.count(QLatin1Char('1')));
    QVERIFY2(downs >= keyer::paddleWatchdogUnits(20) - 1 &&
                 downs <= keyer::paddleWatchdogUnits(20) + 1,
             qPrintable(QString::number(downs)));
    QVERIFY(line.endsWith(QStringLiteral("0000000")));
    p.log->runTails();
    // Still closed: nothing.
    p.log->clear();
    p.paddle->run();
    QCOMPARE(p.log->lineCalls(), QString());
    // Opened, then closed again: it keys.
    p.timeline = parseTimeline(QStringLiteral("i100000-100010"));
    p.paddle->run(); // open: re-armed
    p.passes = 100000 * kPassesPerUnit;
    p.paddle->run();
    QVERIFY2(p.log->sequence().startsWith(QStringLiteral("R1 W20 D1")),
             qPrintable(p.log->sequence()));
    QCOMPARE(p.watchdogTold, 1);
}

// The operator's stop (or the program's end) ends a paddle send at once, key up, PTT off its
// tail; a contact still closed keys nothing until it opens.
void TstPaddleSender::stopEndsAtOnceUntilOpened() {
    PaddleOnLines p;
    p.log->afterCall = [&p](const platform::RecordingBackend::Event& e) {
        if (e.call == Call::DTR && e.level)
            p.stopAsked = true;
    };
    p.timeline = parseTimeline(QStringLiteral("a0-1000"));
    p.paddle->run();
    QCOMPARE(p.log->sequence(), QStringLiteral("R1 W20 D1 D0 T300"));
    p.log->runTails();
    p.stopAsked = false;
    p.log->clear();
    p.paddle->run();
    QCOMPARE(p.log->lineCalls(), QString());
    p.timeline.clear();
    p.paddle->run();
    p.timeline = parseTimeline(QStringLiteral("i0-100000"));
    p.paddle->run();
    QVERIFY2(p.log->sequence().startsWith(QStringLiteral("R1 W20 D1")),
             qPrintable(p.log->sequence()));
}

// What was keyed is read back from the line's own units: "A" then a word's gap.
void TstPaddleSender::decodedTextIsTold() {
    PaddleOnLines p;
    p.keyed(QStringLiteral("i0-0.5 a2-2.5 i20-20.5"));
    QCOMPARE(p.decoded, QStringLiteral("A "));
    p.decoded.clear();
    p.log->clear();
    p.passes = 0;
    // T, R at a character's gap (3 units up), E a word later (5 units up, less than the hang).
    p.keyed(QStringLiteral("a0-0.5 i6-6.5 a8-8.5 i12-12.5 i18-18.5"));
    QCOMPARE(p.decoded, QStringLiteral("TR E "));
}

// The other sends' break-in check reads the contacts every kCheckEvery calls (one call a pass)
// and holds the answer: a closing is seen within kCheckEvery passes.
void TstPaddleSender::breakInSeesAClosingWithinACheck() {
    PaddleOnLines p;
    p.timeline = parseTimeline(QStringLiteral("i1-100"));
    int calls = 0;
    while (!p.paddle->closedForBreakIn()) {
        ++p.passes;
        ++calls;
        QVERIFY(calls < 100);
    }
    QVERIFY(p.passes >= kPassesPerUnit);
    QVERIFY(p.passes - kPassesPerUnit <= kCheckEvery);
    QVERIFY(p.paddle->closedForBreakIn());
    // The paddle's send that takes over clears it: open again, no break-in is seen.
    p.paddle->run();
    QVERIFY(p.log->lineCalls().contains(QStringLiteral("D1")));
    p.timeline.clear();
    for (int i = 0; i < 2 * kCheckEvery; ++i)
        QVERIFY(!p.paddle->closedForBreakIn());
}

void TstPaddleSender::nothingClosedKeysNothing() {
    PaddleOnLines p;
    QCOMPARE(p.keyed(QString()), QString());
    QCOMPARE(p.log->sequence(), QString());
    // Not enabled: nothing read, nothing keyed.
    p.paddle->setSettings(settings::PaddleSettings{});
    QVERIFY(!p.paddle->active());
    QCOMPARE(p.keyed(QStringLiteral("i0-10")), QString());
    QVERIFY(!p.paddle->closedForBreakIn());
}

// A tap that broke into another send and opened before the paddle's send began is keyed: a dot.
void TstPaddleSender::tapSeenByTheBreakInIsKeyed() {
    PaddleOnLines p;
    p.timeline = parseTimeline(QStringLiteral("i0-1"));
    QVERIFY(p.paddle->closedNow());
    p.timeline.clear();
    p.log->clear();
    p.paddle->run();
    QVERIFY2(p.log->lineCalls().startsWith(QStringLiteral("R1 D1 D0")),
             qPrintable(p.log->lineCalls()));
    QCOMPARE(p.decoded, QStringLiteral("E "));
    // Once: the next send finds nothing.
    p.log->clear();
    p.paddle->run();
    QCOMPARE(p.log->lineCalls(), QString());
}

// The paddle's supply on the keying port's free line (DTR keys, no PTT line: RTS is free) is
// asserted at once and stays so through a send, transmit off and the port's opening; once the
// PTT line takes it, it is a supply no more and rests with PTT off (key-down level asserted:
// the line cleared).
void TstPaddleSender::supplyOnTheFreeLineStaysAsserted() {
    PaddleOnLines p(keyer::PaddleMode::IambicB, false, false);
    const auto rtsCalls = [&p] {
        QString out;
        for (const auto& e : p.log->events)
            if (e.call == Call::RTS)
                out += e.level ? QLatin1Char('1') : QLatin1Char('0');
        return out;
    };
    QCOMPARE(p.log->lastLevel(Call::RTS), -1);
    p.lines.setSupplyLine(keyer::KeyLine::RTS);
    QCOMPARE(p.lines.supplyLine(), keyer::KeyLine::RTS);
    QCOMPARE(p.log->lastLevel(Call::RTS), 1);
    p.log->clear();
    QCOMPARE(p.keyed(QStringLiteral("i0-0.5")), QStringLiteral("10000000"));
    p.lines.setTransmitOff(true);
    QCOMPARE(p.log->lastLevel(Call::DTR), 0);
    p.lines.setTransmitOff(false);
    p.lines.opened();
    QVERIFY2(!rtsCalls().contains(QLatin1Char('0')), qPrintable(rtsCalls()));
    // The PTT line now: no supply, at rest.
    p.lines.setPttLine(keyer::KeyLine::RTS);
    QCOMPARE(p.lines.supplyLine(), keyer::KeyLine::None);
    QCOMPARE(p.log->lastLevel(Call::RTS), 0);
    // Nor can the keying line be the supply.
    p.lines.setPttLine(keyer::KeyLine::None);
    p.lines.setSupplyLine(keyer::KeyLine::DTR);
    QCOMPARE(p.lines.supplyLine(), keyer::KeyLine::None);
    QCOMPARE(p.log->lastLevel(Call::DTR), 0);
}

QTEST_MAIN(TstPaddleSender)
#include "tst_paddle_sender.moc"
