// The WinKeyer port of the operator window: a test host opens the port's link as a logger would
// (raw, 1200 8N2), writes command bytes and reads the keyer's answers, echo and status bytes;
// the recording serial port shows what is keyed.

#include "file_bytes.h"
#include "keyer/converge.h"
#include "operator/paddle_sender.h"
#include "operator_fixture.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

class TstWinKeyerKeyer : public QObject {
    Q_OBJECT
private slots:
    void openSequences_data();
    void openSequences();
    void echoAtEachCharactersLastKeyUp();
    void operatorsPaddleToldAsBreakIn();
    void standardSpacingWhateverTheOperators_data();
    void standardSpacingWhateverTheOperators();
    void hostThatHonoursXoffLosesNothing();
    void clearBufferMidCharacter_data();
    void clearBufferMidCharacter();
    void hostKilledMidCharacter();
    void hostClosesMidCommandAndReopens_data();
    void hostClosesMidCommandAndReopens();
    void pttAndLead_data();
    void pttAndLead();
    void keyImmediate_data();
    void keyImmediate();
    void speedCommandsMoveTheSpeedBox();
    void bufferedCommandsInTheirPlace_data();
    void bufferedCommandsInTheirPlace();
    void pauseHoldsTheTextUntilResumed();
    void hostTimingUntilItCloses_data();
    void hostTimingUntilItCloses();
    void linkThatCannotBeMadeIsToldOnce();
    void calibrationIsNeverKeyedInto();
    void operatorsMessageNestsBetweenHostCharacters();
    void timedBufferedCommands_data();
    void timedBufferedCommands();
    void udpAndWinKeyerTextsInArrivalOrder_data();
    void udpAndWinKeyerTextsInArrivalOrder();
    void portLinkMadeAtStartRemovedAtEnd();
};

namespace {

QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}

// fldigi 4.1's load defaults with its settings untouched: mode register 0xC4 (serial echo on),
// 18 wpm, weight 50, minimum 10 wpm (0x0A, the clear buffer's byte), range 25, switchpoint and
// ratio 50 (0x32, the character '2'), 0xFF last.
const QByteArray kFldigiDefaults = hex("0fc412063200000a19000000323207ff");

quint16 freePort() {
    for (;;) {
        QUdpSocket probe;
        if (!probe.bind(QHostAddress(QHostAddress::LocalHost), 0,
                        QAbstractSocket::DontShareAddress))
            continue;
        const quint16 port = probe.localPort();
        QUdpSocket v6;
        if (v6.bind(QHostAddress(QHostAddress::LocalHostIPv6), port,
                    QAbstractSocket::DontShareAddress) ||
            v6.error() != QAbstractSocket::AddressInUseError)
            return port;
    }
}

// The line calls of keying on RTS with standard spacing the characters written in dots and
// dashes, "_" a word space: a dot one unit down, a dash three, one up between elements, three
// after a character, four more for a word space. Written out by hand, apart from the program's
// tables. `lastKeyUps` gets the index of each character's last key-up call.
QString standardCalls(const QStringList& characters, QList<int>* lastKeyUps = nullptr) {
    QStringList calls;
    const auto add = [&calls](bool down, int units) {
        for (int i = 0; i < units; ++i)
            calls << (down ? QStringLiteral("R0") : QStringLiteral("R1"));
    };
    for (const QString& morse : characters) {
        if (morse == QLatin1String("_")) {
            if (lastKeyUps)
                *lastKeyUps << static_cast<int>(calls.size());
            add(false, 4);
            continue;
        }
        for (qsizetype i = 0; i < morse.size(); ++i) {
            if (i > 0)
                add(false, 1);
            add(true, morse.at(i) == QLatin1Char('.') ? 1 : 3);
        }
        if (lastKeyUps)
            *lastKeyUps << static_cast<int>(calls.size());
        add(false, 3);
    }
    return calls.join(QLatin1Char(' '));
}

const QStringList kParis{".--.", ".-", ".-.", "..", "..."};

// A window with the WinKeyer port enabled at a link in its settings folder, and a host on it.
struct WkFixture {
    OperatorFixture f;
    std::unique_ptr<TcwFm> w;
    QString link;
    int fd = -1;
    QByteArray got;    // every byte the keyer wrote to the host, in order
    QString keyed;     // the characters the keyboard line's echo keyed, in order
    int lineCalls = 0; // DTR/RTS calls so far
    quint16 udpPort = freePort();
    QUdpSocket udp;
    // Runs after line call number `index` (from 0).
    std::function<void(int index)> atCall;
    // The line-call count when each echo byte (0x20-0x7F) was first seen by the host.
    QList<int> echoSeenAt;

    ~WkFixture() { closeHost(); }

    void start(const QByteArray& ini = QByteArray(), bool udpToo = false) {
        f.storeKeyingLine(QStringLiteral("RTS"));
        link = f.path(QStringLiteral("com5"));
        QByteArray all = ini + "[WinKeyer]\r\nEnabled=1\r\nLink=" + link.toLocal8Bit() + "\r\n";
        if (udpToo)
            all += "[NetworkKeying]\r\nEnabled=1\r\nPort=" + QByteArray::number(udpPort) + "\r\n";
        writeAll(f.path(QStringLiteral("dadUzada.ini")), all);
        w = f.makeWindow();
        auto echo = parts(w).memo1()->onChange;
        parts(w).memo1()->onChange = [this, echo] {
            const QString text = parts(w).memo1()->text();
            keyed += text.isEmpty() ? QChar() : text.back();
            echo();
        };
        f.clockTexts = {QStringLiteral("10:00:00")};
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        parts(w).SpinEdit2()->setValue(400);
        parts(w).SpinEdit1()->setValue(20);
        parts(w).init_CW();
        f.port->runTails(); // the start-up calibration's PTT tail is over
        f.port->clear();
        keyed.clear();
        QVERIFY(parts(w).winKeyer());
        QTRY_VERIFY(parts(w).winKeyer()->isOpen());
        f.port->afterCall = [this](const platform::RecordingBackend::Event& e) {
            if (e.call != platform::RecordingBackend::Call::DTR &&
                e.call != platform::RecordingBackend::Call::RTS)
                return;
            const int index = lineCalls++;
            const qsizetype before = got.size();
            pump();
            for (qsizetype i = before; i < got.size(); ++i)
                if (static_cast<unsigned char>(got.at(i)) >= 0x20 &&
                    static_cast<unsigned char>(got.at(i)) < 0x80)
                    echoSeenAt << index;
            if (atCall)
                atCall(index);
        };
    }

    WinKeyerKeyer& keyer() { return *parts(w).winKeyer(); }

    // Opens the link as a logger opens its port: raw, 1200 baud, 8N2.
    void openHost() {
        fd = ::open(link.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY2(fd >= 0, qPrintable(link));
        termios t{};
        QCOMPARE(::tcgetattr(fd, &t), 0);
        ::cfmakeraw(&t);
        ::cfsetspeed(&t, B1200);
        t.c_cflag |= CSTOPB;
        QCOMPARE(::tcsetattr(fd, TCSANOW, &t), 0);
        ::tcflush(fd, TCIFLUSH); // as hosts do at open: nothing meant for an earlier host
        QTRY_VERIFY(keyer().hostConnected());
    }
    void closeHost() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    void write(const QByteArray& bytes) {
        QCOMPARE(::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())),
                 static_cast<ssize_t>(bytes.size()));
    }
    void pump() {
        if (fd < 0)
            return;
        char buf[512];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                return;
            got.append(buf, n);
        }
    }
    // Waits until the host has read `n` bytes in all.
    bool waitForBytes(qsizetype n, int ms = 5000) {
        return QTest::qWaitFor(
            [&] {
                pump();
                return got.size() >= n;
            },
            ms);
    }
    // Writes `bytes` and a status request, and waits for the status byte: everything the keyer
    // answers to `bytes` has come by then. Returns what came before the status byte.
    QByteArray exchange(const QByteArray& bytes) {
        const qsizetype from = got.size();
        write(bytes + hex("15"));
        // The answers, then the status: the last byte is a status byte once it has come.
        const bool ok = QTest::qWaitFor(
            [&] {
                pump();
                return got.size() > from && (static_cast<unsigned char>(got.back()) & 0xE0) == 0xC0;
            },
            5000);
        if (!ok)
            return "(no status)";
        return got.mid(from, got.size() - from - 1);
    }
    // fldigi's open, byte for byte.
    void fldigiOpen() {
        const QByteArray answers = exchange(hex("0001131313000455"
                                                "0002") +
                                            kFldigiDefaults + hex("050a19ff0212070212050a19ff07"));
        QCOMPARE(answers, hex("551f8888"));
    }
    void sendUdp(const QByteArray& d) {
        QCOMPARE(udp.writeDatagram(d, QHostAddress(QHostAddress::LocalHost), udpPort), d.size());
    }
    bool idle() { return !keyer().textWaiting() && keyer().bufferedBytes() == 0; }
};

} // namespace

// --- opening ------------------------------------------------------------------------------------

// Each logger's open, byte for byte, then one character: the answers each waits for, and the
// echo of the character only when the mode register asks for serial echo.
void TstWinKeyerKeyer::openSequences_data() {
    QTest::addColumn<QByteArray>("open");
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<int>("wpm");
    QTest::addColumn<bool>("echo");
    QTest::newRow("fldigi 4.1") << hex("0001131313000455"
                                       "0002") +
                                       kFldigiDefaults + hex("050a19ff0212070212050a19ff07")
                                << hex("551f8888") << 18 << true;
    QTest::newRow("CQRLOG") << hex("131313000414"
                                   "0002021c")
                            << hex("141f") << 28 << false;
    QTest::newRow("QLog") << hex("0002"
                                 "0e04"
                                 "0219")
                          << hex("1f") << 25 << true;
}

void TstWinKeyerKeyer::openSequences() {
    QFETCH(QByteArray, open);
    QFETCH(QByteArray, answers);
    QFETCH(int, wpm);
    QFETCH(bool, echo);
    WkFixture k;
    k.start();
    k.openHost();
    QCOMPARE(k.exchange(open), answers);
    QVERIFY(k.keyer().hostOpened());
    QCOMPARE(static_cast<int>(parts(k.w).SpinEdit1()->value()), wpm);
    QCOMPARE(k.f.port->lineCalls(), QString()); // nothing keyed by an open
    // BUSY as the character starts, its echo, idle once it has been keyed.
    const qsizetype from = k.got.size();
    k.write("e");
    const QByteArray told = echo ? QByteArray("\xc4"
                                              "E"
                                              "\xc0")
                                 : QByteArray("\xc4\xc0");
    QVERIFY(k.waitForBytes(from + told.size()));
    QCOMPARE(k.got.mid(from), told);
    QCOMPARE(k.f.port->lineCalls(), standardCalls({"."}));
}

// fldigi writes a character at a time and does not wait: the echo of each comes at its last
// key-up, before the character's closing units, and each character starts at once.
void TstWinKeyerKeyer::echoAtEachCharactersLastKeyUp() {
    WkFixture k;
    k.start();
    k.openHost();
    k.fldigiOpen();
    k.write("PARIS");
    QTRY_COMPARE(k.keyed, QStringLiteral("PARIS"));
    QTRY_VERIFY(k.idle());
    QVERIFY(k.waitForBytes(5 + 7));
    QCOMPARE(k.got.mid(5), QByteArray("\xc4PARIS\xc0"));
    QList<int> lastKeyUps;
    QCOMPARE(k.f.port->lineCalls(), standardCalls(kParis, &lastKeyUps));
    // Seen at the call after the last key-up: written right after that call, before the next.
    QList<int> expected;
    for (int i : lastKeyUps)
        expected << i + 1;
    QCOMPARE(k.echoSeenAt, expected);
}

// The operator's paddle keys while a host is open: the host's status says BREAKIN from before
// the paddle's first element to the end of its send, and its text waiting is dropped.
void TstWinKeyerKeyer::operatorsPaddleToldAsBreakIn() {
    WkFixture k;
    k.start();
    k.openHost();
    k.fldigiOpen();
    bool closed = true;
    k.w->paddle()->setContactSource([&] {
        keyer::Contacts c;
        c.dit = closed;
        return c;
    });
    settings::PaddleSettings s;
    s.enabled = true;
    k.w->setPaddleSettings(s);
    QByteArray atFirstDown;
    k.atCall = [&](int) {
        if (atFirstDown.isEmpty() && k.w->paddle()->sending()) {
            k.pump();
            atFirstDown = k.got;
            closed = false;
        }
    };
    const qsizetype from = k.got.size();
    k.w->paddle()->run();
    QVERIFY(k.waitForBytes(from + 2));
    const auto breakIn = [](char b) {
        const auto u = static_cast<unsigned char>(b);
        return (u & 0xE0) == 0xC0 && (u & 0x02) != 0;
    };
    const QByteArray before = atFirstDown.mid(from);
    QVERIFY2(std::any_of(before.begin(), before.end(), breakIn), qPrintable(before.toHex()));
    QTRY_VERIFY(!k.w->paddle()->sending());
    k.pump();
    QVERIFY2(!breakIn(k.got.back()), qPrintable(k.got.mid(from).toHex()));
}

void TstWinKeyerKeyer::standardSpacingWhateverTheOperators_data() {
    QTest::addColumn<int>("operatorSpacing");
    QTest::newRow("operator keys designed spacing") << int(keyer::Spacing::Designed);
    QTest::newRow("operator keys standard spacing") << int(keyer::Spacing::Standard);
}

void TstWinKeyerKeyer::standardSpacingWhateverTheOperators() {
    QFETCH(int, operatorSpacing);
    WkFixture k;
    k.start();
    parts(k.w).timing().spacing = static_cast<keyer::Spacing>(operatorSpacing);
    k.openHost();
    const std::int64_t stepsBefore = parts(k.w).stepsKeyed();
    k.write("PARIS PARIS");
    QTRY_COMPARE(k.keyed, QStringLiteral("PARIS PARIS"));
    QTRY_VERIFY(k.idle());
    const QString calls = standardCalls(kParis + QStringList{"_"} + kParis);
    QCOMPARE(k.f.port->lineCalls(), calls);
    // At the commanded speed: the factor is calibrated for the operator's word, so a standard
    // unit is 59/50 of a designed one when the operator keys designed spacing.
    const std::int64_t operatorUnit = parts(k.w).speed().unitSteps(parts(k.w).SpinEdit3()->value());
    QVERIFY(operatorUnit > 0);
    const std::int64_t unit =
        operatorUnit * keyer::unitsPerWord(static_cast<keyer::Spacing>(operatorSpacing)) / 50;
    const std::int64_t units = calls.count(QLatin1Char(' ')) + 1;
    QVERIFY(std::llabs(parts(k.w).stepsKeyed() - stepsBefore - units * unit) <= units);
}

// A host that writes while XON and stops at XOFF, two bytes at each line call (while the keyer
// is keying): XOFF is told above two thirds of the buffer, XON below a third, the buffer never
// overflows and every character it wrote is keyed.
void TstWinKeyerKeyer::hostThatHonoursXoffLosesNothing() {
    WkFixture k;
    k.start();
    k.openHost();
    QCOMPARE(k.exchange(hex("0002")), hex("1f"));
    const int total = 600;
    int written = 0;
    bool xoff = false;
    int xoffs = 0;
    int xons = 0;
    std::size_t most = 0;
    qsizetype seen = k.got.size();
    k.atCall = [&](int) {
        most = std::max(most, k.keyer().bufferedBytes());
        for (; seen < k.got.size(); ++seen) {
            const bool now = static_cast<unsigned char>(k.got.at(seen)) & 0x01;
            xoffs += !xoff && now;
            xons += xoff && !now;
            xoff = now;
        }
        if (!xoff && written < total) {
            k.write("EE");
            written += 2;
        }
    };
    k.write("EE");
    written += 2;
    QTRY_COMPARE_WITH_TIMEOUT(k.keyed.size(), qsizetype(total), 60000);
    QTRY_VERIFY(k.idle());
    QVERIFY(xoffs > 0);
    QCOMPARE(xons, xoffs);
    QVERIFY2(most <= keyer::winkeyer::kBufferSize, qPrintable(QString::number(most)));
    QCOMPARE(k.f.port->lineCalls().count(QLatin1Char('R')), total * 4);
}

// A clear-buffer that arrives while a character is keyed ends it within one element: nothing is
// keyed after the element under way, the rest is dropped. The same byte inside another command's
// arguments clears nothing. A host that goes away mid-character keys nothing more either.
void TstWinKeyerKeyer::clearBufferMidCharacter_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closeHost");
    QTest::addColumn<bool>("cut");
    QTest::newRow("clear buffer") << hex("0a") << false << true;
    QTest::newRow("0x0A inside load defaults") << kFldigiDefaults << false << false;
    QTest::newRow("0x0A as the speed pot's minimum") << hex("050a19ff") << false << false;
    QTest::newRow("host closes the port") << QByteArray() << true << true;
    QTest::newRow("host close command") << hex("0003") << false << true;
}

void TstWinKeyerKeyer::clearBufferMidCharacter() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closeHost);
    QFETCH(bool, cut);
    WkFixture k;
    k.start();
    k.openHost();
    QCOMPARE(k.exchange(hex("0002")), hex("1f"));
    k.atCall = [&](int index) {
        if (index != 2)
            return;
        if (!bytes.isEmpty())
            k.write(bytes);
        if (closeHost)
            k.closeHost();
    };
    k.write("PARIS");
    QTRY_VERIFY(!k.keyed.isEmpty());
    if (cut) {
        QTRY_VERIFY(k.idle());
        // The dot and the dash begun, then key up: nothing of the dash's second half or after.
        QCOMPARE(k.f.port->lineCalls(), QStringLiteral("R0 R1 R0 R1"));
        QCOMPARE(k.keyed, QStringLiteral("P"));
    } else {
        QTRY_COMPARE(k.keyed, QStringLiteral("PARIS"));
        QTRY_VERIFY(k.idle());
        QCOMPARE(k.f.port->lineCalls(), standardCalls(kParis));
    }
}

// A host killed with SIGKILL mid-character (it closes nothing itself): the key goes up within
// one element, its text is dropped, and the next host opens as any does.
void TstWinKeyerKeyer::hostKilledMidCharacter() {
    WkFixture k;
    k.start();
    const QByteArray link = k.link.toLocal8Bit();
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const int fd = ::open(link.constData(), O_RDWR | O_NOCTTY);
        termios t{};
        ::tcgetattr(fd, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
        const char text[] = "PARIS PARIS PARIS";
        (void)::write(fd, text, sizeof text - 1);
        for (;;)
            ::pause();
    }
    bool killed = false;
    const auto reap = qScopeGuard([&] {
        if (!killed) { // the test failed before the kill: no child left behind
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    });
    k.atCall = [&](int index) {
        if (index != 2)
            return;
        killed = true;
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0); // its descriptors are closed by then
    };
    QTRY_VERIFY(!k.keyed.isEmpty());
    QTRY_VERIFY(!k.keyer().hostConnected());
    QTRY_VERIFY(k.idle());
    QCOMPARE(k.f.port->lineCalls(), QStringLiteral("R0 R1 R0 R1"));
    QCOMPARE(k.keyed, QStringLiteral("P"));
    k.atCall = nullptr;
    k.openHost();
    QCOMPARE(k.exchange(hex("0002")), hex("1f"));
}

// A host closes the port in the middle of a command: the part read is not carried into the next
// host's stream, which opens as any host does.
void TstWinKeyerKeyer::hostClosesMidCommandAndReopens_data() {
    QTest::addColumn<QByteArray>("partial");
    QTest::newRow("admin byte alone") << hex("00");
    QTest::newRow("echo test without its byte") << hex("0004");
    QTest::newRow("load defaults, 5 of 15") << hex("0fc4120632");
    QTest::newRow("prosign, first character") << hex("1b41");
    QTest::newRow("text under way") << QByteArray("PARIS PARIS PARIS");
}

void TstWinKeyerKeyer::hostClosesMidCommandAndReopens() {
    QFETCH(QByteArray, partial);
    WkFixture k;
    k.start();
    k.openHost();
    QCOMPARE(k.exchange(hex("0002")), hex("1f"));
    k.write(partial);
    QTRY_VERIFY(k.f.port->lineCalls().size() > 0 || partial.at(0) < 0x20);
    k.closeHost();
    QTRY_VERIFY(!k.keyer().hostConnected());
    QTRY_VERIFY(k.idle());
    QCOMPARE(k.f.port->lastLevel(platform::RecordingBackend::Call::RTS) == 0, false); // key up
    k.f.port->clear();
    k.got.clear();
    k.openHost();
    QCOMPARE(k.exchange(hex("000455"
                            "0002")),
             hex("551f"));
    k.write("E");
    QTRY_VERIFY(k.keyed.endsWith(QLatin1Char('E')));
    QTRY_VERIFY(k.idle());
    QCOMPARE(k.f.port->lineCalls(), standardCalls({"."}));
}

// PTT on and off (0x18) in its place in the text, and the lead (0x04), are this host's own.
void TstWinKeyerKeyer::pttAndLead_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("leadBeforeFirstElement");
    QTest::addColumn<QString>("tailAfterLastElement");
    QTest::newRow("operator's lead and tail") << QByteArray("E") << "W20 R0"
                                              << "R1 T300";
    QTest::newRow("host's lead 50 ms, tail 500 ms") << hex("040532") + "E"
                                                    << "W50 R0"
                                                    << "R1 T500";
    QTest::newRow("host's shorter than the operator's") << hex("040101") + "E"
                                                        << "W20 R0"
                                                        << "R1 T300";
}

void TstWinKeyerKeyer::pttAndLead() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, leadBeforeFirstElement);
    QFETCH(QString, tailAfterLastElement);
    WkFixture k;
    k.start("[KeyingLine]\r\nPtt=DTR\r\nPttLead=20\r\nPttTail=300\r\n");
    k.openHost();
    QCOMPARE(k.exchange(hex("0002")), hex("1f"));
    k.write(bytes);
    QTRY_VERIFY(k.keyed.endsWith(QLatin1Char('E')));
    QTRY_VERIFY(k.idle());
    QVERIFY2(k.f.port->sequence().contains(leadBeforeFirstElement),
             qPrintable(k.f.port->sequence()));
    QVERIFY2(k.f.port->sequence().endsWith(tailAfterLastElement), qPrintable(k.f.port->sequence()));
    QVERIFY2(k.f.port->sequence().endsWith(tailAfterLastElement), qPrintable(k.f.port->sequence()));
    // PTT held by the host from 18 01 to 18 00, whatever is keyed between.
    platform::KeyingLines& lines = parts(k.w).ComPort1()->lines();
    k.write(hex("1801") + "E");
    QTRY_VERIFY(k.keyed.endsWith(QStringLiteral("EE")));
    QTRY_VERIFY(k.idle());
    k.f.port->runTails();
    QVERIFY(lines.holdsPtt(k.keyer().lineOwner()));
    QVERIFY(lines.pttOn());
    k.write(hex("1800"));
    QTRY_VERIFY(!lines.holdsPtt(k.keyer().lineOwner()));
    // And a host that goes away while it holds PTT leaves it off.
    k.write(hex("1801"));
    QTRY_VERIFY(lines.holdsPtt(k.keyer().lineOwner()));
    k.closeHost();
    QTRY_VERIFY(!lines.holdsPtt(k.keyer().lineOwner()));
    k.f.port->runTails();
    QVERIFY(!lines.pttOn());
}

// Key immediate (fldigi's tune) holds the key down until the host, an abort or the host's end
// lets it go.
void TstWinKeyerKeyer::keyImmediate_data() {
    QTest::addColumn<QByteArray>("end"); // empty: the host closes the port
    QTest::addColumn<bool>("operatorStops");
    QTest::newRow("0B 00") << hex("0b00") << false;
    QTest::newRow("clear buffer") << hex("0a") << false;
    QTest::newRow("host close command") << hex("0003") << false;
    QTest::newRow("host closes the port") << QByteArray() << false;
    QTest::newRow("operator's stop") << QByteArray("-") << true;
}

void TstWinKeyerKeyer::keyImmediate() {
    QFETCH(QByteArray, end);
    QFETCH(bool, operatorStops);
    WkFixture k;
    k.start();
    k.openHost();
    QCOMPARE(k.exchange(hex("0002")), hex("1f"));
    k.write(hex("0b01"));
    QTRY_VERIFY(k.keyer().tuneHeld());
    QCOMPARE(k.f.port->lastLevel(platform::RecordingBackend::Call::RTS), 0); // key down
    if (operatorStops)
        parts(k.w).StopSending1Click();
    else if (end.isEmpty())
        k.closeHost();
    else
        k.write(end);
    QTRY_VERIFY(!k.keyer().tuneHeld());
    QCOMPARE(k.f.port->lastLevel(platform::RecordingBackend::Call::RTS), 1); // key up
}

// 0x02 moves the speed box at once; 0x1C and 0x1E in their place in the text; 0x07 reads the
// speed box through the pot's set-up.
void TstWinKeyerKeyer::speedCommandsMoveTheSpeedBox() {
    WkFixture k;
    k.start();
    k.openHost();
    QCOMPARE(k.exchange(hex("0002"
                            "0219"
                            "05051eff07")),
             hex("1f94")); // 25 wpm, minimum 5: 0x80 | 20
    QCOMPARE(static_cast<int>(parts(k.w).SpinEdit1()->value()), 25);
    QList<int> speedAtEach;
    k.atCall = [&](int) {
        if (speedAtEach.size() < k.keyed.size())
            speedAtEach << static_cast<int>(parts(k.w).SpinEdit1()->value());
    };
    k.write("E" + hex("1c1e") + "E" + hex("1e") + "E");
    QTRY_COMPARE(k.keyed, QStringLiteral("EEE"));
    QTRY_VERIFY(k.idle());
    QCOMPARE(speedAtEach, (QList<int>{25, 30, 25}));
}

// Prosigns, backspace and the commands that key nothing, each in its place in the text; the
// echo tells what was keyed.
void TstWinKeyerKeyer::bufferedCommandsInTheirPlace_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("duringFirstElement");
    QTest::addColumn<QStringList>("morse");
    QTest::addColumn<QByteArray>("echo");
    QTest::newRow("merged prosign SK, no gap inside")
        << hex("1b534b") + "E" << QByteArray() << QStringList{"...-.-", "."} << QByteArray("SKE");
    QTest::newRow("backspace drops the last character not yet keyed")
        << QByteArray("PARIS") << hex("08") << QStringList{".--.", ".-", ".-.", ".."}
        << QByteArray("PARI");
    QTest::newRow("no-op and high-speed CW key nothing")
        << QByteArray("E") + hex("1f1d05") + "T" << QByteArray() << QStringList{".", "-"}
        << QByteArray("ET");
    QTest::newRow("plus and minus are signs")
        << QByteArray("+-") << QByteArray() << QStringList{".-.-.", "-....-"} << QByteArray("+-");
}

void TstWinKeyerKeyer::bufferedCommandsInTheirPlace() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, duringFirstElement);
    QFETCH(QStringList, morse);
    QFETCH(QByteArray, echo);
    WkFixture k;
    k.start();
    k.openHost();
    QCOMPARE(k.exchange(hex("00020e04")), hex("1f"));
    k.atCall = [&](int index) {
        if (index == 0 && !duringFirstElement.isEmpty())
            k.write(duringFirstElement);
    };
    const qsizetype from = k.got.size();
    k.write(text);
    QVERIFY(k.waitForBytes(from + echo.size() + 2)); // BUSY, the echo, idle
    QTRY_VERIFY(k.idle());
    QCOMPARE(k.got.mid(from), "\xc4" + echo + "\xc0");
    QCOMPARE(k.f.port->lineCalls(), standardCalls(morse));
}

// 06 01 holds the text after the character under way; 06 00 lets it go on.
void TstWinKeyerKeyer::pauseHoldsTheTextUntilResumed() {
    WkFixture k;
    k.start();
    k.openHost();
    QCOMPARE(k.exchange(hex("0002")), hex("1f"));
    k.atCall = [&](int index) {
        if (index == 0)
            k.write(hex("0601"));
    };
    k.write("PARIS");
    QTRY_COMPARE(k.keyer().bufferedBytes(), std::size_t(4));
    // Every byte written so far has been handled once the status comes back: still BUSY.
    QCOMPARE(k.exchange(QByteArray()), QByteArray());
    QCOMPARE(static_cast<unsigned char>(k.got.back()), 0xC4);
    QCOMPARE(k.keyed, QStringLiteral("P"));
    QCOMPARE(k.f.port->lineCalls(), standardCalls({".--."}));
    k.write(hex("0600"));
    QTRY_COMPARE(k.keyed, QStringLiteral("PARIS"));
    QTRY_VERIFY(k.idle());
    QCOMPARE(k.f.port->lineCalls(), standardCalls(kParis));
}

// Weight, ratio, Farnsworth, first extension and compensation shape this host's text until it
// closes; the operator's own timing is neither changed nor stored.
void TstWinKeyerKeyer::hostTimingUntilItCloses_data() {
    QTest::addColumn<QByteArray>("commands");
    QTest::addColumn<int>("weight");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("farnsworth");
    QTest::addColumn<int>("firstExtensionMs");
    QTest::addColumn<int>("compensationMs");
    // The operator's: weight 60, ratio 3.5, no Farnsworth, no extension, compensation 5 ms.
    QTest::newRow("none set: the operator's") << QByteArray() << 60 << 3.5 << 0 << 0 << 5;
    QTest::newRow("each command") << hex("0346"
                                         "1742"
                                         "0d0f"
                                         "101e"
                                         "110a")
                                  << 70 << 3.96 << 15 << 30 << 10;
    QTest::newRow("out of range, kept in range") << hex("0363"
                                                        "1710"
                                                        "10ff"
                                                        "11ff")
                                                 << 90 << 2.0 << 0 << 50 << 25;
    QTest::newRow("load defaults") << kFldigiDefaults << 50 << 3.0 << 0 << 0 << 0;
}

void TstWinKeyerKeyer::hostTimingUntilItCloses() {
    QFETCH(QByteArray, commands);
    QFETCH(int, weight);
    QFETCH(double, ratio);
    QFETCH(int, farnsworth);
    QFETCH(int, firstExtensionMs);
    QFETCH(int, compensationMs);
    WkFixture k;
    k.start("[Timing]\r\nWeight=60\r\nRatio=3.5\r\nCompensation=5\r\n");
    const keyer::TimingSettings operators = parts(k.w).timing();
    QCOMPARE(operators.weight, 60);
    const QByteArray ini = readAll(k.f.path(QStringLiteral("dadUzada.ini")));
    k.openHost();
    QCOMPARE(k.exchange(hex("0002") + commands), hex("1f"));
    const keyer::TimingSettings t = k.keyer().timing(operators);
    QCOMPARE(t.spacing, keyer::Spacing::Standard);
    QCOMPARE(t.weight, weight);
    QVERIFY2(std::abs(t.ratio - ratio) < 1e-9, qPrintable(QString::number(t.ratio)));
    QCOMPARE(t.farnsworth, farnsworth);
    QCOMPARE(t.firstExtensionMs, firstExtensionMs);
    QCOMPARE(t.compensationMs, compensationMs);
    QCOMPARE(parts(k.w).timing(), operators);
    // Closed: the next host starts from the operator's timing, with standard spacing.
    k.closeHost();
    QTRY_VERIFY(!k.keyer().hostConnected());
    keyer::TimingSettings after = operators;
    after.spacing = keyer::Spacing::Standard;
    QCOMPARE(k.keyer().timing(operators), after);
    QCOMPARE(readAll(k.f.path(QStringLiteral("dadUzada.ini"))), ini);
}

// Something other than a link at the link's path: told once in a box, left as it is, and the
// UDP logger's keying goes on.
void TstWinKeyerKeyer::linkThatCannotBeMadeIsToldOnce() {
    WkFixture k;
    const QString path = k.f.path(QStringLiteral("com5"));
    writeAll(path, "not a port");
    k.link = path;
    k.f.storeKeyingLine(QStringLiteral("RTS"));
    writeAll(k.f.path(QStringLiteral("dadUzada.ini")),
             "[WinKeyer]\r\nEnabled=1\r\nLink=" + path.toLocal8Bit() +
                 "\r\n[NetworkKeying]\r\nEnabled=1\r\nPort=" + QByteArray::number(k.udpPort) +
                 "\r\n");
    k.w = k.f.makeWindow();
    k.f.clockTexts = {QStringLiteral("10:00:00")};
    k.w->show();
    QVERIFY(QTest::qWaitForWindowExposed(k.w.get()));
    QTRY_VERIFY(parts(k.w).networkKeyer()->isListening());
    QCOMPARE(k.f.dialogs.shown.size(), 1);
    QVERIFY2(k.f.dialogs.shown.first().text.contains(path),
             qPrintable(k.f.dialogs.shown.first().text));
    QVERIFY(!k.keyer().isOpen());
    QCOMPARE(readAll(path), QByteArray("not a port"));
    QVERIFY(k.w->close());
    QCOMPARE(readAll(path), QByteArray("not a port"));
    QCOMPARE(k.f.dialogs.shown.size(), 1);
}

// A host's text and speed written during a calibration wait for its end: the test runs are
// keyed untouched.
void TstWinKeyerKeyer::calibrationIsNeverKeyedInto() {
    WkFixture k;
    k.start();
    k.openHost();
    QCOMPARE(k.exchange(hex("0002")), hex("1f"));
    QSet<int> speedsDuring;
    k.atCall = [&](int index) {
        if (index == 3)
            k.write(hex("021e") + "EE");
        speedsDuring << static_cast<int>(parts(k.w).SpinEdit1()->value());
    };
    parts(k.w).Calibrate2Click();
    QCOMPARE(speedsDuring, QSet<int>{20}); // the speed asked for waits too
    k.atCall = nullptr;
    const QString testText = QString::fromLatin1(keyer::kCalibrationText);
    QCOMPARE(k.keyed, testText + testText);
    const QString testCalls = expectedCalls(testText, 'R');
    const QString calibrationCalls = QStringLiteral("R1 R1 %1 R1 R1 %1 R1").arg(testCalls);
    QCOMPARE(k.f.port->lineCalls(), calibrationCalls);
    QTRY_COMPARE(k.keyed, testText + testText + "EE");
    QTRY_VERIFY(k.idle());
    QCOMPARE(k.f.port->lineCalls(), calibrationCalls + " " + standardCalls({".", "."}));
    QCOMPARE(static_cast<int>(parts(k.w).SpinEdit1()->value()), 30);
}

// F1 pressed during the host's text is keyed between two of its characters with the operator's
// own spacing; what the host writes meanwhile waits for the message's end.
void TstWinKeyerKeyer::operatorsMessageNestsBetweenHostCharacters() {
    WkFixture k;
    k.start();
    k.openHost();
    QCOMPARE(k.exchange(hex("0002")), hex("1f"));
    parts(k.w).Edit2()->setText(QStringLiteral("EIS"));
    int echoes = 0;
    auto echo = parts(k.w).memo1()->onChange;
    parts(k.w).memo1()->onChange = [&, echo] {
        echo();
        ++echoes;
        if (echoes == 1) // "A" of the host's text: Message 1 runs nested after it
            QMetaObject::invokeMethod(
                k.w.get(), [&] { parts(k.w).Button11()->Click(); }, Qt::QueuedConnection);
        if (echoes == 3) // "E" of Message 1: the host writes more
            k.write("CD");
    };
    k.write("AB");
    QTRY_COMPARE(k.keyed, QStringLiteral("A EIS BCD"));
    QTRY_VERIFY(k.idle());
    QCOMPARE(k.f.port->lineCalls(), standardCalls({".-"}) + " " +
                                        expectedCalls(QStringLiteral(" EIS "), 'R') + " " +
                                        standardCalls({"-...", "-.-.", "-.."}));
}

// A buffered key-down (0x19) and a wait (0x1A) hold the text after them for their seconds; the
// key-down is a tune held by the lines, ended by its time or by an abort.
void TstWinKeyerKeyer::timedBufferedCommands_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("keyDown");
    QTest::addColumn<bool>("operatorStops");
    QTest::newRow("key down 1 s") << hex("1901") << QByteArray("E") << true << false;
    QTest::newRow("key down 1 s, the last") << hex("1901") << QByteArray() << true << false;
    QTest::newRow("wait 1 s") << hex("1a01") << QByteArray("E") << false << false;
    QTest::newRow("wait 1 s, the last") << hex("1a01") << QByteArray() << false << false;
    QTest::newRow("key down stopped by the operator")
        << hex("1901") << QByteArray("E") << true << true;
}

void TstWinKeyerKeyer::timedBufferedCommands() {
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, after);
    QFETCH(bool, keyDown);
    QFETCH(bool, operatorStops);
    WkFixture k;
    k.start();
    k.openHost();
    QCOMPARE(k.exchange(hex("0002")), hex("1f"));
    QElapsedTimer since;
    since.start();
    k.write(command + after);
    // The command taken, what follows it waits; BUSY meanwhile.
    QVERIFY(k.waitForBytes(3));
    QTRY_COMPARE(k.keyer().bufferedBytes(), static_cast<std::size_t>(after.size()));
    QTRY_COMPARE(k.keyer().tuneHeld(), keyDown);
    QCOMPARE(k.f.port->lastLevel(platform::RecordingBackend::Call::RTS), keyDown ? 0 : -1);
    QCOMPARE(k.got, hex("1fc0c4"));
    if (operatorStops) {
        parts(k.w).StopSending1Click();
        QVERIFY(!k.keyer().tuneHeld());
        QVERIFY(k.idle());
        QCOMPARE(k.f.port->lastLevel(platform::RecordingBackend::Call::RTS), 1);
        QCOMPARE(k.keyed, QString());
        return;
    }
    // Idle once the seconds are over and what followed has been keyed.
    QVERIFY(k.waitForBytes(4));
    QVERIFY(since.elapsed() >= 1000);
    QCOMPARE(k.got, hex("1fc0c4c0"));
    QVERIFY(!k.keyer().tuneHeld());
    QCOMPARE(k.keyed, QString::fromLatin1(after));
    // After a key-down, a character's gap at key up before the E.
    const QString e = after.isEmpty() ? QString() : standardCalls({"."});
    const QString up = after.isEmpty() ? QStringLiteral("R1") : QStringLiteral("R1 R1 R1 R1 ");
    QCOMPARE(k.f.port->lineCalls(), keyDown ? "R0 " + up + e : e);
}

// The UDP logger's text and the WinKeyer host's each go out whole, in the order they arrived;
// an abort from one ends its own text and the other's follows.
void TstWinKeyerKeyer::udpAndWinKeyerTextsInArrivalOrder_data() {
    QTest::addColumn<bool>("winKeyerFirst");
    QTest::addColumn<QString>("abortFrom"); // "", "wk" or "udp", sent during the first text
    QTest::addColumn<QString>("keyed");
    QTest::newRow("UDP first") << false << ""
                               << "TESTPARIS";
    QTest::newRow("WinKeyer first") << true << ""
                                    << "PARISTEST";
    QTest::newRow("WinKeyer cleared, UDP text whole") << true << "wk"
                                                      << "PTEST";
    QTest::newRow("UDP aborted, WinKeyer text whole") << false << "udp"
                                                      << "TPARIS";
}

void TstWinKeyerKeyer::udpAndWinKeyerTextsInArrivalOrder() {
    QFETCH(bool, winKeyerFirst);
    QFETCH(QString, abortFrom);
    QFETCH(QString, keyed);
    WkFixture k;
    k.start(QByteArray(), true);
    QTRY_VERIFY(parts(k.w).networkKeyer()->isListening());
    k.openHost();
    QCOMPARE(k.exchange(hex("0002")), hex("1f"));
    // The second text arrives as the first's first element is keyed; the abort at its third call.
    k.atCall = [&](int index) {
        if (index == 0) {
            if (winKeyerFirst)
                k.sendUdp("TEST");
            else
                k.write("PARIS");
        }
        if (index == 2 && abortFrom == QLatin1String("wk"))
            k.write(hex("0a"));
        if (index == 2 && abortFrom == QLatin1String("udp"))
            k.sendUdp("\x1b"
                      "4");
    };
    if (winKeyerFirst)
        k.write("PARIS");
    else
        k.sendUdp("TEST");
    QTRY_COMPARE(k.keyed, keyed);
    QTRY_VERIFY(k.idle());
    QTRY_COMPARE(parts(k.w).networkKeyer()->queuedBytes(), std::size_t(0));
    QCOMPARE(k.keyed, keyed);
}

// The link is there from the end of the start-up calibration, points at the port, and is gone
// after an ordered end.
void TstWinKeyerKeyer::portLinkMadeAtStartRemovedAtEnd() {
    WkFixture k;
    k.start();
    QCOMPARE(QFileInfo(k.link).symLinkTarget(), k.keyer().slavePath());
    QCOMPARE(k.keyer().linkPath(), k.link);
    QVERIFY(k.f.dialogs.shown.isEmpty());
    QVERIFY(k.w->close());
    QVERIFY(!QFileInfo(k.link).isSymLink());
}

QTEST_MAIN(TstWinKeyerKeyer)
#include "tst_winkeyer_keyer.moc"
