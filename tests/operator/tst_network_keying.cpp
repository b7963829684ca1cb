// Network keying of the operator window: programs on this computer send CW over UDP (a real
// socket here) and the recording serial port shows what is keyed.

#include "box_closer.h"
#include "file_bytes.h"
#include "operator/network_dialog.h"
#include "operator_fixture.h"
#include "platform/widgets/serial_setup_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSpinBox>
#include <QUdpSocket>
#include <QtTest>

#include "keyer/converge.h"
#include "keyer/host_characters.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using Call = platform::RecordingBackend::Call;
using Kind = platform::RecordingDialogPresenter::Kind;

class TstNetworkKeying : public QObject {
    Q_OBJECT
private slots:
    // Text
    void textIsKeyed_data();
    void textIsKeyed();
    void hostTextKeysTheDaemonsCharacters_data();
    void hostTextKeysTheDaemonsCharacters();
    void typedCharactersKeepTheTable();
    void speedStepsInText_data();
    void speedStepsInText();
    void speedRequest_data();
    void speedRequest();
    void abortEndsAfterTheCharacterInProgress_data();
    void abortEndsAfterTheCharacterInProgress();
    void abortCutsANetworkCharacterWithinOneElement_data();
    void abortCutsANetworkCharacterWithinOneElement();

    // Tune
    void tuneHeldThenReleasedAfterItsTime();
    void tuneReleasedEarly_data();
    void tuneReleasedEarly();
    void textWaitsForTheTune();
    void tuneKeysNothing_data();
    void tuneKeysNothing();
    void portChangeReleasesTheTune_data();
    void portChangeReleasesTheTune();
    void operatorTuneAndNetworkTuneHaveOneOwner_data();
    void operatorTuneAndNetworkTuneHaveOneOwner();

    // Reply, ignored requests, bounds
    void replyAfterTheText_data();
    void replyAfterTheText();
    void replyAskedForThenAborted_data();
    void replyAskedForThenAborted();
    void caretRequest_data();
    void caretRequest();
    void caretAnswersOnePerText();
    void caretAborted_data();
    void caretAborted();
    void tlfSession();
    void answersStillComeAfterManyAborts();
    void eachTextRequestIsOneMeasuredSend();
    void weightRequestShapesNetworkText_data();
    void weightRequestShapesNetworkText();
    void daemonRequestsChangeNothing();
    void boundsOfDatagramAndQueue();
    void floodLeavesMemoryBoundedAndProgramResponsive();

    // Alongside the operator
    void operatorSendNestsInNetworkSend();
    void datagramDuringNestedSendOnlyQueues();
    void networkSendNestsInOperatorSend();
    void calibrationRunsUntouched_data();
    void calibrationRunsUntouched();
    void closeDuringNetworkKeying_data();
    void closeDuringNetworkKeying();

    // Socket, settings, dialog
    void boundToLoopbackOnly();
    void notListeningDuringStartUpCalibration();
    void portInUseGivesOneBox_data();
    void portInUseGivesOneBox();
    void offByDefault();
    void settingsStoredAtClose_data();
    void settingsStoredAtClose();
    void dialogAppliesAtOnce();
    void dialogCancelChangesNothing();
};

namespace {

// A UDP port that nothing on the loopback addresses holds right now.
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

// Whether a socket of this program holds `address` at `port`: a second one cannot take them.
bool held(const QHostAddress& address, quint16 port) {
    QUdpSocket probe;
    return !probe.bind(address, port, QAbstractSocket::DontShareAddress) &&
           probe.error() == QAbstractSocket::AddressInUseError;
}

// Whether this computer has the IPv6 loopback address.
bool hasIpv6Loopback() {
    QUdpSocket probe;
    return probe.bind(QHostAddress(QHostAddress::LocalHostIPv6), 0);
}

QByteArray esc(const char* rest) {
    return QByteArray("\x1b") + rest;
}

// All the bytes of a literal, NUL bytes included.
template <std::size_t N> QByteArray raw(const char (&literal)[N]) {
    return QByteArray(literal, N - 1);
}

// A datagram as xlog sends it: always 80 bytes, the text, a NUL and what its buffer held after.
QByteArray xlogDatagram(const QByteArray& text) {
    QByteArray d = text + raw("\0\0\0p\x8a\xff\x0f\xbbU\0\0");
    while (d.size() < 80)
        d += "JUNK E";
    return d.left(80);
}

// The line calls of keying on RTS the characters written in dots and dashes, one entry each, "_"
// for a word space: a dot is one unit down, a dash three, one unit up between elements and four
// after the character, eight for the word space. Written out by hand, apart from the program's
// tables.
QString callsOfMorse(const QStringList& characters) {
    QStringList calls;
    const auto add = [&calls](bool down, int units) {
        for (int i = 0; i < units; ++i)
            calls << (down ? QStringLiteral("R0") : QStringLiteral("R1"));
    };
    for (const QString& morse : characters) {
        if (morse == QLatin1String("_")) {
            add(false, 8);
            continue;
        }
        for (qsizetype i = 0; i < morse.size(); ++i) {
            if (i > 0)
                add(false, 1);
            add(true, morse.at(i) == QLatin1Char('.') ? 1 : 3);
        }
        add(false, 4);
    }
    return calls.join(QLatin1Char(' '));
}

// The line calls of keying `text` as a host's text on RTS (its element strings are checked one
// by one in tst_net_request).
QString hostCalls(const QByteArray& text) {
    QStringList calls;
    for (char c : text)
        for (char symbol : keyer::hostElementString(static_cast<unsigned char>(c)))
            calls << (symbol == '1' ? QStringLiteral("R0") : QStringLiteral("R1"));
    return calls.join(QLatin1Char(' '));
}

// An operator window with network keying, a client socket and a log of every character the
// keyboard line's echo keyed.
struct NetFixture {
    OperatorFixture f;
    quint16 port = freePort();
    std::unique_ptr<TcwFm> w;
    QUdpSocket client;
    QString keyed;                // the characters echoed, in order
    QList<int> unitCounts;        // Unit_Count when each was keyed
    QList<qsizetype> queued;      // network bytes still queued when each was keyed
    QList<qsizetype> lineLengths; // length of the keyboard line after each echo
    // Runs after the echo of character number `index` (from 0), before pending events run.
    std::function<void(int index)> afterEcho;
    // The monotonic clock that times the keyed characters; none: the keyed speed is not measured.
    std::function<std::chrono::steady_clock::time_point()> monotonic;

    // Writes the settings, builds the window and shows it: the first showing calibrates, then
    // the keyer listens. The log of line calls starts empty, at factor 400 and 20 wpm.
    void start(const QString& keyingLine = QStringLiteral("RTS"), bool enabled = true,
               const QByteArray& ini = QByteArray()) {
        if (!keyingLine.isEmpty())
            f.storeKeyingLine(keyingLine);
        writeAll(f.path(QStringLiteral("dadUzada.ini")),
                 ini + "[NetworkKeying]\r\nEnabled=" + (enabled ? "1" : "0") +
                     "\r\nPort=" + QByteArray::number(port) + "\r\n");
        OperatorServices seams = f.seams();
        seams.monotonic = monotonic;
        w = std::make_unique<TcwFm>(std::move(seams));
        OperatorFixture::makeFast(*w);
        watchEcho();
        show();
    }

    void watchEcho() {
        auto echo = parts(w).memo1()->onChange;
        parts(w).memo1()->onChange = [this, echo] {
            const QString text = parts(w).memo1()->text();
            keyed += text.isEmpty() ? QChar() : text.back();
            unitCounts << parts(w).speed().Unit_Count;
            queued << static_cast<qsizetype>(parts(w).networkKeyer()->queuedBytes());
            lineLengths << text.size();
            echo();
            if (afterEcho)
                afterEcho(static_cast<int>(keyed.size()) - 1);
        };
    }

    void show() {
        f.clockTexts = {QStringLiteral("10:00:00")};
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        parts(w).SpinEdit2()->setValue(400);
        parts(w).SpinEdit1()->setValue(20);
        parts(w).init_CW();
        f.port->clear();
        keyed.clear();
        unitCounts.clear();
        queued.clear();
        lineLengths.clear();
    }

    void send(const QByteArray& datagram) {
        QCOMPARE(client.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), port),
                 datagram.size());
    }

    // Sends `datagram` and waits until `marker`, sent after it, has been keyed: every request
    // before the marker has been handled by then.
    void sendThenMark(const QByteArray& datagram, const QString& marker = QStringLiteral("E")) {
        send(datagram);
        send(marker.toLatin1());
        QTRY_VERIFY(keyed.endsWith(marker));
    }
};

} // namespace

// --- text ---------------------------------------------------------------------------------------

void TstNetworkKeying::textIsKeyed_data() {
    QTest::addColumn<QList<QByteArray>>("datagrams");
    QTest::addColumn<QString>("keyed");
    QTest::newRow("upper-cased") << QList<QByteArray>{"cq de qz5xuv"} << "CQ DE QZ5XUV";
    QTest::newRow("trailing CR LF dropped") << QList<QByteArray>{"TEST\r\n"} << "TEST";
    QTest::newRow("~ keys nothing") << QList<QByteArray>{"D~L~2"} << "DL2";
    QTest::newRow("xlog's datagrams end at their NUL")
        << QList<QByteArray>{xlogDatagram("TU 73 "), xlogDatagram("TEST")} << "TU 73 TEST";
    QTest::newRow("queued behind the text before it")
        << QList<QByteArray>{"CQ ", "TEST ", "QZ5XUV"} << "CQ TEST QZ5XUV";
}

void TstNetworkKeying::textIsKeyed() {
    QFETCH(QList<QByteArray>, datagrams);
    QFETCH(QString, keyed);
    NetFixture n;
    n.start();
    for (const QByteArray& d : datagrams)
        n.send(d);
    QTRY_COMPARE(n.keyed, keyed);
    QCOMPARE(n.f.port->lineCalls(), expectedCalls(keyed, 'R'));
    // The operator sees what is keyed: the keyboard line starts again with each request, as with
    // each message send, and shows what of it was keyed.
    const QByteArray lastText(datagrams.last().constData()); // up to its NUL
    QCOMPARE(parts(n.w).memo1()->text(),
             QString::fromLatin1(lastText).toUpper().trimmed().remove(QLatin1Char('~')));
}

// What the daemon keys, a host's text keys: its signs and prosign forms beyond the element
// table; the bytes it skips (control bytes, bytes from 128 up, signs it has no code for) key
// nothing and are not shown, rather than keyed as word spaces.
void TstNetworkKeying::hostTextKeysTheDaemonsCharacters_data() {
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("keyed"); // what the keyboard line shows
    QTest::addColumn<QStringList>("morse");
    QTest::newRow("plain text") << QByteArray("paris abc") << "PARIS ABC"
                                << QStringList{".--.", ".-", ".-.",  "..",  "...",
                                               "_",    ".-", "-...", "-.-."};
    QTest::newRow("= is BT, : is ---...")
        << QByteArray("when, now = right:") << "WHEN, NOW = RIGHT:"
        << QStringList{".--", "....",  ".", "-.",  "--..--", "_",   "-.",   "---", ".--",
                       "_",   "-...-", "_", ".-.", "..",     "--.", "....", "-",   "---..."};
    QTest::newRow("prosign forms: SK BK SN AS, * AR, ( KN")
        << QByteArray("<>!&*()") << "<>!&*()"
        << QStringList{"...-.-", "-...-.-", "...-.", ".-...", ".-.-.", "-.--.", "-.--.-"};
    QTest::newRow("signs") << QByteArray("\"$'@_;") << "\"$'@_;"
                           << QStringList{".-..-.", "...-..-", ".----.",
                                          ".--.-.", "..--.-",  "-.-.-."};
    QTest::newRow("byte 255 skipped")
        << QByteArray("passen\xff"
                      "er")
        << "PASSENER" << QStringList{".--.", ".-", "...", "...", ".", "-.", ".", ".-."};
    QTest::newRow("control bytes skipped")
        << QByteArray("A\tB\r\nC\x01"
                      "D\x7f"
                      "E\x1b")
        << "ABCDE" << QStringList{".-", "-...", "-.-.", "-..", "."};
    QTest::newRow("bytes from 128 up skipped")
        << QByteArray("caf\xe9 \x80ok\xc9") << "CAF OK"
        << QStringList{"-.-.", ".-", "..-.", "_", "---", "-.-"};
    QTest::newRow("signs the daemon has no code for skipped")
        << QByteArray("1#2%3[4|") << "1234" << QStringList{".----", "..---", "...--", "....-"};
}

void TstNetworkKeying::hostTextKeysTheDaemonsCharacters() {
    QFETCH(QByteArray, datagram);
    QFETCH(QString, keyed);
    QFETCH(QStringList, morse);
    NetFixture n;
    n.start();
    n.sendThenMark(datagram);
    QCOMPARE(n.keyed, keyed + "E");
    QCOMPARE(n.f.port->lineCalls(), callsOfMorse(morse + QStringList{"."}));
    QCOMPARE(parts(n.w).memo1()->text(), QStringLiteral("E")); // the marker's own request
}

// The operator's keyboard keeps the element table: a typed "=" keys the space pattern, also
// while network keying is on.
void TstNetworkKeying::typedCharactersKeepTheTable() {
    NetFixture n;
    n.start();
    QTest::keyClicks(parts(n.w).memo1(), QStringLiteral("a=b"));
    QCOMPARE(n.keyed, QStringLiteral("A=B"));
    QCOMPARE(n.f.port->lineCalls(), callsOfMorse({".-", "_", "-..."}));
}

void TstNetworkKeying::speedStepsInText_data() {
    QTest::addColumn<int>("speed");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<int>>("wpm"); // the speed of each keyed character
    QTest::addColumn<int>("speedAfter");
    QTest::newRow("++5NN-- comes back")
        << 20 << QByteArray("++5NN--E") << QList<int>{24, 24, 24, 20} << 20;
    QTest::newRow("from that point on")
        << 20 << QByteArray("E+E+E-E") << QList<int>{20, 22, 24, 22} << 22;
    QTest::newRow("clamped at 70") << 69 << QByteArray("++E") << QList<int>{70} << 70;
    QTest::newRow("clamped at 5") << 6 << QByteArray("--E") << QList<int>{5} << 5;
}

void TstNetworkKeying::speedStepsInText() {
    QFETCH(int, speed);
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, wpm);
    QFETCH(int, speedAfter);
    NetFixture n;
    n.start();
    parts(n.w).SpinEdit1()->setValue(speed);
    n.send(text);
    QTRY_COMPARE(n.keyed.size(), wpm.size());
    QList<int> units;
    for (int s : wpm)
        units << 400 / s; // passes per unit at factor 400
    QCOMPARE(n.unitCounts, units);
    QCOMPARE(parts(n.w).SpinEdit1()->value(), speedAfter); // the speed box follows
    QCOMPARE(parts(n.w).speed().Unit_Count, 400 / speedAfter);
}

void TstNetworkKeying::speedRequest_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("speed");
    QTest::newRow("25") << esc("225") << 25;
    QTest::newRow("5") << esc("25") << 5;
    QTest::newRow("70") << esc("270") << 70;
    QTest::newRow("with LF") << esc("233\n") << 33;
    QTest::newRow("xlog's, ends at NUL") << raw("\033230\0\0ab") << 30;
    QTest::newRow("xlog's 80 bytes") << xlogDatagram(esc("224")) << 24;
    QTest::newRow("4 ignored") << esc("24") << 20;
    QTest::newRow("71 ignored") << esc("271") << 20;
    QTest::newRow("not a number ignored") << esc("2x") << 20;
}

void TstNetworkKeying::speedRequest() {
    QFETCH(QByteArray, request);
    QFETCH(int, speed);
    NetFixture n;
    n.start();
    n.sendThenMark(request);
    QCOMPARE(parts(n.w).SpinEdit1()->value(), speed);
    QCOMPARE(n.unitCounts, QList<int>{400 / speed});
}

void TstNetworkKeying::abortEndsAfterTheCharacterInProgress_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("abort") << esc("4");
    QTest::newRow("reset") << esc("0");
}

void TstNetworkKeying::abortEndsAfterTheCharacterInProgress() {
    QFETCH(QByteArray, request);
    NetFixture n;
    n.start();
    // The abort arrives while the second character is keyed.
    n.afterEcho = [&](int index) {
        if (index == 1)
            n.send(request);
    };
    n.send("PARIS PARIS");
    QTRY_COMPARE(n.keyed, QStringLiteral("PA"));
    QCOMPARE(parts(n.w).networkKeyer()->queuedBytes(), std::size_t(0));
    n.afterEcho = nullptr;
    // Nothing after the character in progress; the next text is keyed whole.
    n.sendThenMark("TU");
    QCOMPARE(n.keyed, QStringLiteral("PATUE"));
    QCOMPARE(n.f.port->lineCalls(), expectedCalls(QStringLiteral("PATUE"), 'R'));
}

void TstNetworkKeying::abortCutsANetworkCharacterWithinOneElement_data() {
    QTest::addColumn<bool>("network"); // the character keyed is network text, else the operator's
    QTest::newRow("network text: cut") << true;
    QTest::newRow("the operator's own send: keyed whole") << false;
}

// An abort that arrives in the middle of a character of network text puts the key up before the
// next element; the operator's own characters are keyed whole whatever the network asks.
void TstNetworkKeying::abortCutsANetworkCharacterWithinOneElement() {
    QFETCH(bool, network);
    NetFixture n;
    n.start();
    int calls = 0;
    n.f.port->afterCall = [&](const platform::RecordingBackend::Event&) {
        if (++calls == 3)
            n.send(esc("4"));
    };
    const QString whole = expectedCalls(QStringLiteral("P"), 'R');
    if (network) {
        n.send("PARIS");
        QTRY_COMPARE(n.keyed, QStringLiteral("P"));
        QTRY_COMPARE(parts(n.w).networkKeyer()->queuedBytes(), std::size_t(0));
        QCOMPARE(n.f.port->lineCalls(), whole.section(QLatin1Char(' '), 0, 2) + " R1");
    } else {
        parts(n.w).Memo3()->setText(QStringLiteral("P"));
        parts(n.w).Button15Click(); // the type-ahead text, between two spaces
        QCOMPARE(n.f.port->lineCalls(), expectedCalls(QStringLiteral(" P "), 'R'));
    }
    n.f.port->afterCall = nullptr;
    // Later text is keyed whole.
    n.sendThenMark("TU");
    QVERIFY(n.keyed.endsWith(QStringLiteral("TUE")));
}

// --- tune ---------------------------------------------------------------------------------------

void TstNetworkKeying::tuneHeldThenReleasedAfterItsTime() {
    NetFixture n;
    n.start();
    n.send(esc("c1"));
    QTRY_COMPARE(n.f.port->lineCalls(), QStringLiteral("R0"));
    QVERIFY(parts(n.w).networkKeyer()->tuneHeld());
    QTRY_COMPARE_WITH_TIMEOUT(n.f.port->lineCalls(), QStringLiteral("R0 R1"), 5000);
    QVERIFY(!parts(n.w).networkKeyer()->tuneHeld());
    // Timed by a timer, not by keying: the operator window stayed responsive meanwhile, and the
    // hold lasted its second.
    const auto held = n.f.port->events.last().time - n.f.port->events.first().time;
    QVERIFY2(held >= std::chrono::milliseconds(990),
             qPrintable(QString::number(std::chrono::duration<double>(held).count())));
    QCOMPARE(n.keyed, QString()); // a tune is not element keying
}

void TstNetworkKeying::tuneReleasedEarly_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("calls");
    QTest::newRow("by an abort") << esc("4") << "R0 R1";
    QTest::newRow("by a reset") << esc("0") << "R0 R1";
    QTest::newRow("by a tune of 0 s") << esc("c0") << "R0 R1";
}

void TstNetworkKeying::tuneReleasedEarly() {
    QFETCH(QByteArray, request);
    QFETCH(QString, calls);
    NetFixture n;
    n.start();
    n.send(esc("c10"));
    QTRY_VERIFY(parts(n.w).networkKeyer()->tuneHeld());
    n.send(request);
    QTRY_VERIFY(!parts(n.w).networkKeyer()->tuneHeld());
    QTRY_COMPARE(n.f.port->lineCalls(), calls);
}

// Text that arrives during a tune does not end it: it waits for the tune's end, as the daemon
// keeps a tune, and is keyed after it.
void TstNetworkKeying::textWaitsForTheTune() {
    NetFixture n;
    n.start();
    n.send(esc("c1"));
    QTRY_VERIFY(parts(n.w).networkKeyer()->tuneHeld());
    n.send("E");
    QTRY_COMPARE(parts(n.w).networkKeyer()->queuedBytes(), std::size_t(1));
    QCOMPARE(n.f.port->lineCalls(), QStringLiteral("R0"));
    QVERIFY(parts(n.w).networkKeyer()->tuneHeld());
    QTRY_COMPARE_WITH_TIMEOUT(n.keyed, QStringLiteral("E"), 5000);
    // A character's gap (three units at key up) between the carrier and the text.
    QCOMPARE(n.f.port->lineCalls(),
             QStringLiteral("R0 R1 R1 R1 R1 ") + expectedCalls(QStringLiteral("E"), 'R'));
}

void TstNetworkKeying::tuneKeysNothing_data() {
    QTest::addColumn<QString>("keyingLine");
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("no keying line") << "" << esc("c5");
    QTest::newRow("keying line LP1") << "LP1" << esc("c5");
    QTest::newRow("0 s") << "RTS" << esc("c0");
    QTest::newRow("negative") << "RTS" << esc("c-5");
    QTest::newRow("11 s refused, as the daemon does") << "RTS" << esc("c11");
}

void TstNetworkKeying::tuneKeysNothing() {
    QFETCH(QString, keyingLine);
    QFETCH(QByteArray, request);
    NetFixture n;
    n.start(keyingLine);
    n.sendThenMark(request);
    QVERIFY(!parts(n.w).networkKeyer()->tuneHeld());
    const char line = keyingLine == QLatin1String("RTS") ? 'R' : '-';
    QCOMPARE(n.f.port->lineCalls(), line == 'R' ? expectedCalls(QStringLiteral("E"), 'R') : "");
}

void TstNetworkKeying::portChangeReleasesTheTune_data() {
    QTest::addColumn<bool>("newPortOpens");
    QTest::newRow("new port opens") << true;
    QTest::newRow("new port cannot be opened") << false;
}

// A port chosen in the setup dialog during a network tune: the old port is left at key up before
// it is closed and the tune ends, as TUNE's own hold does; a port that did not open is told.
void TstNetworkKeying::portChangeReleasesTheTune() {
    QFETCH(bool, newPortOpens);
    NetFixture n;
    n.start();
    n.send(esc("c10"));
    QTRY_VERIFY(parts(n.w).networkKeyer()->tuneHeld());
    n.f.port->clear();
    n.f.port->failOpen = !newPortOpens;
    whenBoxOpens(n.w.get(), [](QWidget* box) {
        auto* dialog = dynamic_cast<platform::SerialSetupDialog*>(box);
        QVERIFY(dialog);
        dialog->portField()->setText(QStringLiteral("COM2"));
        dialog->buttons()->button(QDialogButtonBox::Ok)->click();
    });
    parts(n.w).Configure2Click();
    QVERIFY(n.f.port->events.size() >= 3);
    QCOMPARE(n.f.port->events.at(0).call, Call::RTS);
    QCOMPARE(n.f.port->events.at(0).level, true);
    QCOMPARE(n.f.port->events.at(1).call, Call::Close);
    QCOMPARE(n.f.port->events.at(2).call, Call::Open);
    QVERIFY(!parts(n.w).networkKeyer()->tuneHeld());
    const QStringList told = n.f.dialogs.texts(Kind::PlainMessage);
    QCOMPARE(told.size(), newPortOpens ? 0 : 1);
    if (!newPortOpens)
        QVERIFY(told.first().startsWith(
            "The Comport you are attempting to access is in use or is not available."));
    // Nothing is held any more: an abort switches nothing.
    const qsizetype before = n.f.port->events.size();
    n.send(esc("4"));
    n.sendThenMark("", QStringLiteral("E"));
    if (!newPortOpens)
        QCOMPARE(n.f.port->events.size(), before);
}

void TstNetworkKeying::operatorTuneAndNetworkTuneHaveOneOwner_data() {
    QTest::addColumn<bool>("operatorFirst");
    QTest::newRow("network tune during the operator's TUNE") << true;
    QTest::newRow("operator's TUNE during a network tune") << false;
}

// One hold, one owner: the operator's TUNE is theirs to end, whether it began before a network
// tune (which then does not start) or during one (whose timer then no longer ends it).
void TstNetworkKeying::operatorTuneAndNetworkTuneHaveOneOwner() {
    QFETCH(bool, operatorFirst);
    NetFixture n;
    n.start();
    if (operatorFirst) {
        parts(n.w).Button31()->Click();
        n.send(esc("c1"));
    } else {
        n.send(esc("c1"));
        QTRY_VERIFY(parts(n.w).networkKeyer()->tuneHeld());
        parts(n.w).Button31()->Click();
    }
    QCOMPARE(parts(n.w).Button31()->text(), QStringLiteral("TUNING"));
    QTest::qWait(1500); // past the network's second
    QVERIFY(!parts(n.w).networkKeyer()->tuneHeld());
    QCOMPARE(parts(n.w).Button31()->text(), QStringLiteral("TUNING"));
    QCOMPARE(n.f.port->lastLevel(Call::RTS), 0);                    // still held down
    QCOMPARE(n.f.port->lineCalls().count(QStringLiteral("R1")), 0); // no gap in the hold
    parts(n.w).Button31()->Click();
    QCOMPARE(parts(n.w).Button31()->text(), QStringLiteral("TUNE"));
    QCOMPARE(n.f.port->lastLevel(Call::RTS), 1);
}

// --- reply, ignored requests, bounds ------------------------------------------------------------

void TstNetworkKeying::replyAfterTheText_data() {
    QTest::addColumn<bool>("abort");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("keyed");
    QTest::addColumn<QByteArray>("reply");
    // As the daemon answers: a line, ended by CR LF; "break" for a text that was aborted.
    QTest::newRow("keyed to its end")
        << false << esc("hcat") << QByteArray("purr") << "PURR" << QByteArray("hcat\r\n");
    QTest::newRow("without text") << false << esc("h") << QByteArray("purr") << "PURR"
                                  << QByteArray("h\r\n");
    QTest::newRow("text ending in steps that key nothing")
        << false << esc("hcat") << QByteArray("pu~rr+-") << "PURR" << QByteArray("hcat\r\n");
    QTest::newRow("text ending in bytes that are skipped")
        << false << esc("hcat") << QByteArray("pu\xffrr\x01\xff") << "PURR"
        << QByteArray("hcat\r\n");
    QTest::newRow("aborted") << true << esc("hdog\r\n") << QByteArray("purr") << "P"
                             << QByteArray("break\r\n");
}

void TstNetworkKeying::replyAfterTheText() {
    QFETCH(bool, abort);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, text);
    QFETCH(QString, keyed);
    QFETCH(QByteArray, reply);
    NetFixture n;
    n.start();
    QString keyedAtReply = QStringLiteral("(no reply)");
    QByteArray received;
    connect(&n.client, &QUdpSocket::readyRead, this, [&] {
        const QNetworkDatagram d = n.client.receiveDatagram();
        keyedAtReply = n.keyed;
        received = d.data();
        QCOMPARE(d.senderPort(), int(n.port));
    });
    bool waitingAfterLastCharacter = false;
    n.afterEcho = [&](int index) {
        if (abort && index == 0)
            n.send(esc("4"));
        // The last character has been keyed, pending events have not run yet: the answer went
        // out at its last key-up, inside the character.
        if (!abort && index == keyed.size() - 1)
            waitingAfterLastCharacter = n.client.hasPendingDatagrams();
    };
    // Whether the answer had gone out at each line call: never up to the line's last change (the
    // last key-up, inside its call), so it is sent after it, not at the last key-down. The key-up
    // calls of the gap that follows may find it out.
    QList<std::pair<bool, bool>> calls; // level, answer out
    n.f.port->afterCall = [&](const platform::RecordingBackend::Event& e) {
        if (e.call == platform::RecordingBackend::Call::DTR ||
            e.call == platform::RecordingBackend::Call::RTS)
            calls.append({e.level, n.client.hasPendingDatagrams() || !received.isEmpty()});
    };
    n.send(request);
    n.send(text);
    QTRY_COMPARE(received, reply);
    n.f.port->afterCall = nullptr;
    QCOMPARE(keyedAtReply, keyed); // answered once the text was keyed, not before
    QCOMPARE(waitingAfterLastCharacter, !abort);
    qsizetype lastChange = 0;
    for (qsizetype i = 1; i < calls.size(); ++i)
        if (calls[i].first != calls[i - 1].first)
            lastChange = i;
    QVERIFY(lastChange > 0);
    if (!abort)
        for (qsizetype i = 0; i <= lastChange; ++i)
            QVERIFY2(!calls[i].second, qPrintable(QStringLiteral("answer out at call %1").arg(i)));
    // Once only: the next text gets no answer.
    received.clear();
    n.afterEcho = nullptr;
    n.sendThenMark("TU");
    QVERIFY(received.isEmpty());
}

void TstNetworkKeying::replyAskedForThenAborted_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("atOnce"); // answered at the request, before any text
    // As the daemon: an abort answers "break" for the answer asked for, a reset answers nothing;
    // either way the next, unrelated text is not answered.
    QTest::newRow("abort") << esc("4") << QByteArray("break\r\n");
    QTest::newRow("reset") << esc("0") << QByteArray();
}

void TstNetworkKeying::replyAskedForThenAborted() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, atOnce);
    NetFixture n;
    n.start();
    n.send(esc("hz"));
    n.send(request);
    n.sendThenMark("TU");
    // Answers travel on loopback at once: every answer sent up to the last character waits in
    // the client's socket now.
    QList<QByteArray> received;
    while (n.client.hasPendingDatagrams())
        received << n.client.receiveDatagram().data();
    QCOMPARE(received, atOnce.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{atOnce});
    QCOMPARE(n.keyed, QStringLiteral("TUE"));
}

// A text ending in a caret, in the cases of the daemon's own caret tests: keyed up to its first
// caret, then answered to its sender with the text as sent and CR LF, at the last key-up.
void TstNetworkKeying::caretRequest_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("keyed");
    QTest::addColumn<QByteArray>("reply"); // empty: none
    QTest::newRow("mixed characters") << QByteArray("22 crows, 1 stork?^") << "22 CROWS, 1 STORK?"
                                      << QByteArray("22 crows, 1 stork?\r\n");
    QTest::newRow("a second text after the caret is dropped")
        << QByteArray("Fun^Joy^") << "FUN" << QByteArray("Fun\r\n");
    QTest::newRow("two carets") << QByteArray("Monday^^") << "MONDAY" << QByteArray("Monday\r\n");
    QTest::newRow("two words") << QByteArray("Hello world!^") << "HELLO WORLD!"
                               << QByteArray("Hello world!\r\n");
    QTest::newRow("single character") << QByteArray("f^") << "F" << QByteArray("f\r\n");
    QTest::newRow("single word, NUL after the caret")
        << raw("Paris^\0") << "PARIS" << QByteArray("Paris\r\n");
    QTest::newRow("leading space kept")
        << QByteArray(" London^") << " LONDON" << QByteArray(" London\r\n");
    QTest::newRow("trailing space kept")
        << QByteArray("when, now = right: ^")
        << "WHEN, NOW = RIGHT: " << QByteArray("when, now = right: \r\n");
    QTest::newRow("byte 255 skipped, answered as sent") << QByteArray("passen\xff"
                                                                      "er^")
                                                        << "PASSENER"
                                                        << QByteArray("passen\xff"
                                                                      "er\r\n");
    QTest::newRow("ending in LF, as loggers send")
        << QByteArray("ee^\n") << "EE" << QByteArray("ee\r\n");
    QTest::newRow("ending in steps that key nothing")
        << QByteArray("tu~+-^") << "TU" << QByteArray("tu~+-\r\n");
    // The daemon reads 256 bytes of a datagram and so loses a later caret; this keyer reads 4 KiB.
    QTest::newRow("300 bytes") << QByteArray(299, 'e') + '^' << QString(299, QLatin1Char('E'))
                               << QByteArray(299, 'e') + "\r\n";
    QTest::newRow("caret alone: nothing") << QByteArray("^") << QString() << QByteArray();
    QTest::newRow("caret alone, NUL after it: nothing") << raw("^\0") << QString() << QByteArray();
}

void TstNetworkKeying::caretRequest() {
    QFETCH(QByteArray, request);
    QFETCH(QString, keyed);
    QFETCH(QByteArray, reply);
    NetFixture n;
    n.start();
    QList<QByteArray> received;
    QStringList keyedAtReply;
    connect(&n.client, &QUdpSocket::readyRead, this, [&] {
        while (n.client.hasPendingDatagrams()) {
            const QNetworkDatagram d = n.client.receiveDatagram();
            QCOMPARE(d.senderPort(), int(n.port));
            received << d.data();
            keyedAtReply << n.keyed;
        }
    });
    // The last character has been keyed, pending events have not run yet: the answer went out
    // at its last key-up, inside the character.
    bool waitingAfterLastCharacter = false;
    n.afterEcho = [&](int index) {
        if (index == keyed.size() - 1)
            waitingAfterLastCharacter = n.client.hasPendingDatagrams();
    };
    n.send(request);
    if (reply.isEmpty()) {
        n.afterEcho = nullptr;
        n.sendThenMark("TU");
        QCOMPARE(n.keyed, QStringLiteral("TUE"));
        QCOMPARE(received, QList<QByteArray>{});
        return;
    }
    QTRY_COMPARE(received, QList<QByteArray>{reply});
    QCOMPARE(keyedAtReply, QStringList{keyed}); // once the text was keyed, not before
    QVERIFY(waitingAfterLastCharacter);
    QCOMPARE(n.f.port->lineCalls(), hostCalls(keyed.toLatin1()));
    // Once only: the next text gets no answer.
    n.afterEcho = nullptr;
    n.sendThenMark("TU");
    QCOMPARE(received.size(), 1);
}

// One answer for each text, in order, to its own sender, each at its text's end: caret texts
// queued one behind the other (a logger keying character by character) are answered one by one.
// A caret text answered after ESC h answers with itself alone, as the daemon's does.
void TstNetworkKeying::caretAnswersOnePerText() {
    NetFixture n;
    n.start();
    QUdpSocket other; // a second logger
    QList<QByteArray> received;
    QStringList keyedAtReply;
    const auto watch = [&](QUdpSocket& socket, const QByteArray& tag) {
        connect(&socket, &QUdpSocket::readyRead, this, [&, tag] {
            while (socket.hasPendingDatagrams()) {
                received << tag + socket.receiveDatagram().data();
                keyedAtReply << n.keyed;
            }
        });
    };
    watch(n.client, "client ");
    watch(other, "other ");
    n.send("a^");
    QCOMPARE(other.writeDatagram("b^", QHostAddress(QHostAddress::LocalHost), n.port), 2);
    n.send("c^");
    QTRY_COMPARE(received.size(), 3);
    QCOMPARE(received, (QList<QByteArray>{"client a\r\n", "other b\r\n", "client c\r\n"}));
    QCOMPARE(keyedAtReply, (QStringList{"A", "AB", "ABC"}));
    received.clear();
    keyedAtReply.clear();
    n.send(esc("hx"));
    n.send("de^");
    n.sendThenMark("TU");
    QCOMPARE(received, QList<QByteArray>{"client de\r\n"});
}

void TstNetworkKeying::caretAborted_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QList<QByteArray>>("received");
    // As the daemon: an abort answers "break" for the caret text it cut, a reset nothing.
    QTest::newRow("abort") << esc("4") << QList<QByteArray>{"break\r\n"};
    QTest::newRow("reset") << esc("0") << QList<QByteArray>{};
}

void TstNetworkKeying::caretAborted() {
    QFETCH(QByteArray, request);
    QFETCH(QList<QByteArray>, received);
    NetFixture n;
    n.start();
    n.afterEcho = [&](int index) {
        if (index == 0)
            n.send(request);
    };
    n.send("Paris paris^");
    QTRY_COMPARE(n.keyed, QStringLiteral("P"));
    QCOMPARE(parts(n.w).networkKeyer()->queuedBytes(), std::size_t(0));
    n.afterEcho = nullptr;
    n.sendThenMark("TU");
    QCOMPARE(n.keyed, QStringLiteral("PTUE"));
    QList<QByteArray> got;
    while (n.client.hasPendingDatagrams())
        got << n.client.receiveDatagram().data();
    QCOMPARE(got, received); // and the next text gets no answer
}

// Answers are bounded in bytes; an aborted text's answer, turned into "break", gives back what
// its own answer took, so that a logger that aborts often still gets its answers.
void TstNetworkKeying::answersStillComeAfterManyAborts() {
    NetFixture n;
    n.start();
    const QByteArray long4k = esc("h") + QByteArray(4000, 'x');
    // 40 answers of 4 KiB: without that, 17 of them would fill the 64 KiB for good.
    for (int i = 0; i < 40; ++i) {
        n.send(long4k);
        n.send("EEEE");
        n.send(esc("4"));
        // Handled before the next cycle: the socket's buffer holds only so many datagrams.
        n.keyed.clear();
        n.sendThenMark(QByteArray(), QStringLiteral("I"));
    }
    n.send(esc("hok"));
    n.sendThenMark("T", QStringLiteral("K"));
    QList<QByteArray> received;
    while (n.client.hasPendingDatagrams())
        received << n.client.receiveDatagram().data();
    // Each text answered once ("break", or its answer where it was keyed before the abort came).
    QCOMPARE(received.size(), 41);
    QCOMPARE(received.last(), QByteArray("hok\r\n"));
}

// tlf 1.4.1 as it starts and is worked, datagram for datagram (captured from it): the start-up
// requests set the speed (and the sidetone), the message ending in LF is keyed, PgUp and
// PgDn step the speed, Alt-T tunes for 6 s and Escape ends the tune.
void TstNetworkKeying::tlfSession() {
    NetFixture n;
    n.start();
    const QByteArray startUp[] = {raw("\0330"),   raw("\0333600"), raw("\033g70"),
                                  raw("\033224"), raw("\033710"),  raw("\033d15")};
    for (const QByteArray& d : startUp)
        n.send(d);
    n.send(raw("CQ DE QZ5XUV K\n"));
    QTRY_COMPARE(n.keyed, QStringLiteral("CQ DE QZ5XUV K"));
    QCOMPARE(n.f.port->lineCalls(), expectedCalls(n.keyed, 'R'));
    QCOMPARE(parts(n.w).SpinEdit1()->value(), 24);
    for (int units : n.unitCounts)
        QCOMPARE(units, 400 / 24);
    // PgUp, then PgDn.
    n.send(raw("\033226"));
    n.sendThenMark(raw("\033224"));
    QCOMPARE(n.unitCounts.last(), 400 / 24);
    QCOMPARE(parts(n.w).SpinEdit1()->value(), 24);
    // Alt-T, then Escape.
    n.f.port->clear();
    n.send(raw("\033c6"));
    QTRY_VERIFY(parts(n.w).networkKeyer()->tuneHeld());
    n.send(raw("\0334"));
    QTRY_VERIFY(!parts(n.w).networkKeyer()->tuneHeld());
    QCOMPARE(n.f.port->lineCalls(), QStringLiteral("R0 R1"));
}

// The speed of network text is measured per text request, as the operator's sends are: a clock
// that moves on by one unit of 25 wpm at every line call makes each request read 25 % fast.
void TstNetworkKeying::eachTextRequestIsOneMeasuredSend() {
    NetFixture n;
    std::chrono::steady_clock::time_point now{};
    n.monotonic = [&now] { return now; };
    n.start();
    n.f.port->afterCall = [&now](const platform::RecordingBackend::Event&) {
        now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(keyer::unitSeconds(25)));
    };
    n.send("PARIS PARIS");
    QTRY_COMPARE(n.keyed, QStringLiteral("PARIS PARIS"));
    QTRY_VERIFY(n.w->lastKeyedSpeed());
    QCOMPARE(n.w->lastKeyedSpeed()->units, 51 + 8 + 51);
    QVERIFY(std::abs(n.w->lastKeyedSpeed()->keyedWpm() - 25) < 0.01);
    QCOMPARE(n.f.dialogs.texts(Kind::Offer).size(), 1);
    // The next request is a send of its own: "E" alone, 5 units.
    n.send("e");
    QTRY_COMPARE(n.keyed, QStringLiteral("PARIS PARISE"));
    QTRY_COMPARE(n.w->lastKeyedSpeed()->units, 5);
}

// ESC 7 sets the weight of network text as the daemon takes it (-50..50) to the end of the run;
// the operator's own characters keep the operator's weight. The steps of each symbol are read
// from the busy-loop steps waited between two line calls: a unit is 400 / 20 = 20 steps.
void TstNetworkKeying::weightRequestShapesNetworkText_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QList<qint64>>("networkE"); // the first two symbols of a network "E"
    QTest::newRow("weight -50: a 40 % dot") << raw("\0337-50") << QList<qint64>{8, 32};
    QTest::newRow("weight 50: a 160 % dot") << raw("\033750") << QList<qint64>{32, 8};
    QTest::newRow("weight 0: even") << raw("\03370") << QList<qint64>{20, 20};
    QTest::newRow("weight 60: ignored") << raw("\033760") << QList<qint64>{20, 20};
}

void TstNetworkKeying::weightRequestShapesNetworkText() {
    QFETCH(QByteArray, request);
    QFETCH(QList<qint64>, networkE);
    QList<qint64> steps; // outlives the window, whose end makes line calls too
    NetFixture n;
    n.start();
    n.f.port->afterCall = [&](const platform::RecordingBackend::Event&) {
        steps << parts(n.w).stepsKeyed();
    };
    const auto firstTwo = [&steps] {
        return QList<qint64>{steps.at(1) - steps.at(0), steps.at(2) - steps.at(1)};
    };
    n.send(request);
    n.sendThenMark(QByteArray());
    QCOMPARE(n.f.port->lineCalls(), expectedCalls(QStringLiteral("E"), 'R'));
    QCOMPARE(firstTwo(), networkE);
    // A later text keeps it.
    steps.clear();
    n.keyed.clear();
    n.sendThenMark(QByteArray(), QStringLiteral("E"));
    QCOMPARE(firstTwo(), networkE);
    // The operator's typed "E" is keyed at even weight.
    steps.clear();
    QTest::keyClicks(parts(n.w).memo1(), QStringLiteral("e"));
    QCOMPARE(firstTwo(), (QList<qint64>{20, 20}));
}

void TstNetworkKeying::daemonRequestsChangeNothing() {
    NetFixture n;
    n.start();
    const QString folder = n.f.folder.path();
    const QStringList files = QDir(folder).entryList(QDir::Files);
    QHash<QString, QByteArray> before;
    for (const QString& name : files)
        before[name] = readAll(QDir(folder).filePath(name));
    const QString portName = parts(n.w).ComPort1()->settings().port;

    // Exit, device, port, PTT, sidetone, weight, band outputs and unknown requests.
    for (const char* r : {"5", "8ttyS1", "8null", "91234", "a1", "3800", "710", "e1001", "d50",
                          "f a", "g0", "6", "b1", "z"})
        n.send(esc(r));
    n.sendThenMark(QByteArray());
    QCOMPARE(n.keyed, QStringLiteral("E"));
    QVERIFY(n.w->isVisible());
    QVERIFY(parts(n.w).networkKeyer()->isListening());
    QVERIFY(held(QHostAddress(QHostAddress::LocalHost), n.port));
    QCOMPARE(parts(n.w).ComPort1()->settings().port, portName);
    QCOMPARE(QDir(folder).entryList(QDir::Files), files);
    for (const QString& name : files)
        QCOMPARE(readAll(QDir(folder).filePath(name)), before[name]);
    QCOMPARE(n.f.port->lineCalls(), expectedCalls(QStringLiteral("E"), 'R'));
}

void TstNetworkKeying::boundsOfDatagramAndQueue() {
    NetFixture n;
    n.start(QString()); // no keying line: nothing recorded, quick to key
    // One datagram of 8 KiB: 4 KiB of it is read.
    n.afterEcho = [&](int index) {
        if (index == 0)
            n.send(esc("4"));
    };
    n.send(QByteArray(8192, 'E'));
    QTRY_COMPARE(n.keyed.size(), 1);
    QCOMPARE(n.queued.first(), 4096 - 1);

    // 17 datagrams of 4 KiB, all waiting before the program reads them: 64 KiB is queued.
    n.keyed.clear();
    n.queued.clear();
    for (int i = 0; i < 17; ++i)
        n.send(QByteArray(4096, 'T'));
    QTRY_COMPARE(n.keyed.size(), 1);
    QCOMPARE(n.queued.first(), 65536 - 1);
}

void TstNetworkKeying::floodLeavesMemoryBoundedAndProgramResponsive() {
    NetFixture n;
    n.start(QString());
    // Another program sends as fast as it can: 10,000 short datagrams, then 1 MiB of text in
    // datagrams of 4 KiB and 8 KiB, while the keyer keys.
    const quint16 port = n.port;
    std::atomic<bool> done = false;
    bool aborted = false;
    // Once the sender is done, the abort goes out between two characters: the queue left from
    // the flood is not keyed to its end first.
    n.afterEcho = [&](int) {
        if (done && !aborted) {
            aborted = true;
            n.send(esc("4"));
        }
    };
    std::thread sender([port, &done] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const QByteArray shortText("CQ TEST ");
        for (int i = 0; i < 10000; ++i)
            ::sendto(fd, shortText.constData(), shortText.size(), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to);
        const QByteArray big(4096, 'T');
        const QByteArray bigger(8192, 'M');
        for (int sent = 0; sent < 1024 * 1024;) {
            const QByteArray& d = (sent / 4096) % 4 == 0 ? bigger : big;
            ::sendto(fd, d.constData(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                     sizeof to);
            sent += d.size();
        }
        ::close(fd);
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 60000);
    sender.join();
    if (!aborted)
        n.send(esc("4"));
    n.afterEcho = nullptr;
    // Responsive: the abort empties the queue, and the next text is keyed at once.
    QTRY_COMPARE(parts(n.w).networkKeyer()->queuedBytes(), std::size_t(0));
    const qsizetype before = n.keyed.size();
    n.send("QRL");
    QTRY_VERIFY(n.keyed.endsWith(QStringLiteral("QRL")));
    QVERIFY(before > 0); // the flood was read and keyed
    for (qsizetype q : n.queued)
        QVERIFY2(q < 65536, qPrintable(QString::number(q)));
    // The keyboard line holds one request at most: it starts again with each one.
    for (qsizetype length : n.lineLengths)
        QVERIFY2(length <= 4096, qPrintable(QString::number(length)));
}

// --- alongside the operator ---------------------------------------------------------------------

void TstNetworkKeying::operatorSendNestsInNetworkSend() {
    NetFixture n;
    n.start();
    parts(n.w).Edit2()->setText(QStringLiteral("E"));
    n.afterEcho = [&](int index) {
        if (index == 0)
            QMetaObject::invokeMethod(
                n.w.get(), [&] { parts(n.w).Button11()->Click(); }, Qt::QueuedConnection);
    };
    n.send("AB");
    QTRY_COMPARE(n.keyed, QStringLiteral("A E B"));
    QCOMPARE(n.f.port->lineCalls(), expectedCalls(QStringLiteral("A E B"), 'R'));
}

void TstNetworkKeying::datagramDuringNestedSendOnlyQueues() {
    NetFixture n;
    n.start();
    parts(n.w).Edit2()->setText(QStringLiteral("EIS"));
    n.afterEcho = [&](int index) {
        if (index == 0) // "A" of the network text: Message 1 runs nested after it
            QMetaObject::invokeMethod(
                n.w.get(), [&] { parts(n.w).Button11()->Click(); }, Qt::QueuedConnection);
        if (index == 2) // "E" of Message 1: more network text arrives
            n.send("CD");
    };
    n.send("AB");
    // The network text waits for the network send already under way: it is not keyed inside
    // Message 1.
    QTRY_COMPARE(n.keyed, QStringLiteral("A EIS BCD"));
}

void TstNetworkKeying::networkSendNestsInOperatorSend() {
    NetFixture n;
    n.start();
    parts(n.w).Edit2()->setText(QStringLiteral("CQ"));
    n.afterEcho = [&](int index) {
        if (index == 1) // "C" of Message 1
            n.send("E");
    };
    parts(n.w).Button11()->Click();
    // " CQ " with the network "E" keyed whole between two of its characters.
    QCOMPARE(n.keyed.size(), 5);
    const qsizetype at = n.keyed.indexOf(QLatin1Char('E'));
    QVERIFY(at >= 2);
    QCOMPARE(QString(n.keyed).remove(at, 1), QStringLiteral(" CQ "));
}

void TstNetworkKeying::calibrationRunsUntouched_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("keyedAfter"); // network text keyed once the calibration has ended
    QTest::addColumn<int>("speedAfter");
    QTest::newRow("text waits") << QByteArray("TU 73") << "TU 73" << 20;
    QTest::newRow("speed request waits") << raw("\033230\0\0ab") << "" << 30;
    QTest::newRow("speed steps in a text wait") << QByteArray("++E") << "E" << 24;
    QTest::newRow("tune refused") << esc("c5") << "" << 20;
}

// A calibration keys its test text and nothing else, at the speed it started with: network
// requests that arrive meanwhile wait for its end (a tune is refused), so the factor is right.
void TstNetworkKeying::calibrationRunsUntouched() {
    QFETCH(QByteArray, request);
    QFETCH(QString, keyedAfter);
    QFETCH(int, speedAfter);
    NetFixture n;
    n.start();
    n.afterEcho = [&](int index) {
        if (index == 0) // the first "P" of the first test run
            n.send(request);
    };
    parts(n.w).Calibrate2Click();
    n.afterEcho = nullptr;
    const QString testText = QString::fromLatin1(keyer::kCalibrationText);
    QCOMPARE(n.keyed, testText + testText);
    // Set Up puts the key up before and in each test run, and once more at the end.
    const QString testCalls = expectedCalls(testText, 'R');
    const QString calibrationCalls = QStringLiteral("R1 R1 %1 R1 R1 %1 R1").arg(testCalls);
    QCOMPARE(n.f.port->lineCalls(), calibrationCalls);
    QList<int> units;
    for (qsizetype i = 0; i < testText.size(); ++i)
        units << 400 / 20;
    for (qsizetype i = 0; i < testText.size(); ++i)
        units << 1000 / 20;
    QCOMPARE(n.unitCounts, units);
    // The stamps of both runs are equal, so each run reads the speed shown, 20: factor 700.
    QCOMPARE(parts(n.w).SpinEdit2()->value(), 700);

    // The text that waited is keyed at the end of the calibration, without anything more.
    QTRY_COMPARE(n.keyed, testText + testText + keyedAfter);
    n.sendThenMark(QByteArray(), QStringLiteral("K")); // once the waiting requests are done
    QCOMPARE(n.keyed, testText + testText + keyedAfter + QStringLiteral("K"));
    QCOMPARE(n.f.port->lineCalls(),
             calibrationCalls + QLatin1Char(' ') + expectedCalls(keyedAfter + "K", 'R'));
    QCOMPARE(parts(n.w).SpinEdit1()->value(), speedAfter);
    QCOMPARE(n.unitCounts.last(), 700 / speedAfter);
}

void TstNetworkKeying::closeDuringNetworkKeying_data() {
    QTest::addColumn<bool>("byExit");
    QTest::addColumn<bool>("tune");
    QTest::newRow("close button during text") << false << false;
    QTest::newRow("Exit during text") << true << false;
    QTest::newRow("close button during a tune") << false << true;
    QTest::newRow("Exit during a tune") << true << true;
}

void TstNetworkKeying::closeDuringNetworkKeying() {
    QFETCH(bool, byExit);
    QFETCH(bool, tune);
    NetFixture n;
    n.start();
    const auto closeWindow = [&] {
        if (byExit)
            parts(n.w).Exit1Click();
        else
            n.w->close();
    };
    if (tune) {
        n.send(esc("c10"));
        QTRY_VERIFY(parts(n.w).networkKeyer()->tuneHeld());
        closeWindow();
        QCOMPARE(n.f.port->lineCalls(), QStringLiteral("R0 R1"));
    } else {
        n.afterEcho = [&](int index) {
            if (index == 1)
                QMetaObject::invokeMethod(n.w.get(), closeWindow, Qt::QueuedConnection);
        };
        n.send("PARIS");
        QTRY_VERIFY(!n.w->isVisible());
        QCOMPARE(n.keyed, QStringLiteral("PA"));
        QCOMPARE(n.f.port->lineCalls(), expectedCalls(QStringLiteral("PA"), 'R'));
    }
    QCOMPARE(n.f.port->lastLevel(Call::RTS), 1);
    QVERIFY(!parts(n.w).networkKeyer()->isListening());
    QCOMPARE(parts(n.w).networkKeyer()->queuedBytes(), std::size_t(0));
    // Nothing more is heard after the end: the port is let go.
    QUdpSocket probe;
    QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), n.port,
                       QAbstractSocket::DontShareAddress));
}

// --- socket, settings, dialog -------------------------------------------------------------------

void TstNetworkKeying::boundToLoopbackOnly() {
    NetFixture n;
    n.start();
    QVERIFY(held(QHostAddress(QHostAddress::LocalHost), n.port));

    // Over IPv6 too, where the computer has it.
    if (hasIpv6Loopback()) {
        QVERIFY(held(QHostAddress(QHostAddress::LocalHostIPv6), n.port));
        QCOMPARE(n.client.writeDatagram("I", QHostAddress(QHostAddress::LocalHostIPv6), n.port),
                 qint64(1));
        QTRY_COMPARE(n.keyed, QStringLiteral("I"));
    }

    // A datagram to another address of this computer is not heard.
    QHostAddress other;
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            other = a;
    if (other.isNull())
        QSKIP("this computer has no address besides loopback");
    // Not bound there, nor on every address at once.
    QVERIFY2(!held(other, n.port), qPrintable(other.toString()));
    QCOMPARE(n.client.writeDatagram("T", other, n.port), qint64(1));
    n.sendThenMark(QByteArray());
    QVERIFY(!n.keyed.contains(QLatin1Char('T')));
}

void TstNetworkKeying::notListeningDuringStartUpCalibration() {
    NetFixture n;
    n.f.storeKeyingLine(QStringLiteral("RTS"));
    writeAll(n.f.path(QStringLiteral("dadUzada.ini")),
             "[NetworkKeying]\r\nEnabled=1\r\nPort=" + QByteArray::number(n.port) + "\r\n");
    n.w = n.f.makeWindow();
    // Between two characters of the calibration's test text the port is still free.
    int checks = 0;
    bool freeDuringCalibration = true;
    auto echo = parts(n.w).memo1()->onChange;
    parts(n.w).memo1()->onChange = [&, echo] {
        echo();
        QUdpSocket probe;
        freeDuringCalibration =
            freeDuringCalibration && probe.bind(QHostAddress(QHostAddress::LocalHost), n.port,
                                                QAbstractSocket::DontShareAddress);
        ++checks;
    };
    n.show();
    QVERIFY(checks > 0);
    QVERIFY(freeDuringCalibration);
    QVERIFY(parts(n.w).networkKeyer()->isListening());
}

void TstNetworkKeying::portInUseGivesOneBox_data() {
    QTest::addColumn<QHostAddress>("holderAddress");
    QTest::addColumn<int>("holderMode");
    QTest::newRow("held on 127.0.0.1")
        << QHostAddress(QHostAddress::LocalHost) << int(QAbstractSocket::DontShareAddress);
    QTest::newRow("held on 127.0.0.1, shared")
        << QHostAddress(QHostAddress::LocalHost)
        << int(QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    QTest::newRow("held on every IPv4 address")
        << QHostAddress(QHostAddress::AnyIPv4) << int(QAbstractSocket::DefaultForPlatform);
    QTest::newRow("held on ::1") << QHostAddress(QHostAddress::LocalHostIPv6)
                                 << int(QAbstractSocket::DefaultForPlatform);
}

void TstNetworkKeying::portInUseGivesOneBox() {
    QFETCH(QHostAddress, holderAddress);
    QFETCH(int, holderMode);
    NetFixture n;
    QUdpSocket holder;
    if (!holder.bind(holderAddress, n.port, QAbstractSocket::BindMode(holderMode)))
        QSKIP(qPrintable(QStringLiteral("cannot hold the port: ") + holder.errorString()));
    n.start();
    const QStringList boxes = n.f.dialogs.texts(Kind::Message);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(n.f.dialogs.shown.size(), 1);
    QCOMPARE(n.f.dialogs.shown[0].title, QStringLiteral("Network Keying"));
    QVERIFY2(boxes[0].startsWith(QStringLiteral("Network keying is off: UDP port %1 on this "
                                                "computer cannot be used.\n\r")
                                     .arg(n.port)),
             qPrintable(boxes[0]));
    QVERIFY2(boxes[0].contains(QStringLiteral("in use")), qPrintable(boxes[0]));
    QVERIFY(!parts(n.w).networkKeyer()->isListening());
    // The program goes on: typing keys, the settings stay as they were.
    QTest::keyClicks(parts(n.w).memo1(), QStringLiteral("e"));
    QCOMPARE(n.f.port->lineCalls(), expectedCalls(QStringLiteral("E"), 'R'));
    QCOMPARE(parts(n.w).networkKeying().enabled, true);

    // Once the other program has let the port go, OK in the dialog listens.
    holder.close();
    whenBoxOpens(n.w.get(), [](QWidget* box) {
        auto* dialog = dynamic_cast<NetworkKeyingDialog*>(box);
        QVERIFY(dialog);
        QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    parts(n.w).NetworkKeying1()->trigger();
    QVERIFY(parts(n.w).networkKeyer()->isListening());
    QCOMPARE(n.f.dialogs.shown.size(), 1);
}

void TstNetworkKeying::offByDefault() {
    OperatorFixture f;
    auto w = f.makeWindow();
    f.clockTexts = {QStringLiteral("10:00:00")};
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCOMPARE(parts(w).networkKeying().enabled, false);
    QCOMPARE(parts(w).networkKeying().port, 6789);
    QVERIFY(!parts(w).networkKeyer()->isListening());
}

void TstNetworkKeying::settingsStoredAtClose_data() {
    QTest::addColumn<bool>("byExit");
    QTest::newRow("close button") << false;
    QTest::newRow("Exit") << true;
}

void TstNetworkKeying::settingsStoredAtClose() {
    QFETCH(bool, byExit);
    NetFixture n;
    const QByteArray foreign = "; rig 2\r\n[Rig]\r\nModel=TS2000\r\n\r\n";
    n.start(QStringLiteral("RTS"), true, foreign);
    const QString ini = n.f.path(QStringLiteral("dadUzada.ini"));
    // A change on disk meanwhile is overwritten by what is in force.
    writeAll(ini, foreign + "[NetworkKeying]\r\nEnabled=0\r\nPort=1\r\nOther=x\r\n");
    if (byExit)
        parts(n.w).Exit1Click();
    else
        QVERIFY(n.w->close());
    const QByteArray bytes = readAll(ini);
    QVERIFY2(bytes.startsWith(foreign + "[NetworkKeying]\r\nEnabled=1\r\nPort=" +
                              QByteArray::number(n.port) + "\r\nOther=x\r\n"),
             bytes.constData());
    QVERIFY2(bytes.contains("[ComPort1]\r\nPort=COM1\r\n"), bytes.constData());
}

void TstNetworkKeying::dialogAppliesAtOnce() {
    NetFixture n;
    n.start(QStringLiteral("RTS"), false);
    QVERIFY(!parts(n.w).networkKeyer()->isListening());
    const auto ok = [&](bool enabled, quint16 port) {
        whenBoxOpens(n.w.get(), [enabled, port](QWidget* box) {
            auto* dialog = dynamic_cast<NetworkKeyingDialog*>(box);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Network Keying"));
            QCOMPARE(dialog->enabledBox()->text(),
                     QStringLiteral("Accept CW from programs on this computer (UDP)"));
            dialog->enabledBox()->setChecked(enabled);
            dialog->portBox()->setValue(port);
            QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        parts(n.w).NetworkKeying1()->trigger();
    };

    // Opens.
    ok(true, n.port);
    QVERIFY(parts(n.w).networkKeyer()->isListening());
    n.send("E");
    QTRY_COMPARE(n.keyed, QStringLiteral("E"));

    // Moves: the old port is let go.
    const quint16 moved = freePort();
    ok(true, moved);
    QCOMPARE(parts(n.w).networkKeyer()->isListening(), true);
    QUdpSocket probe;
    QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), n.port,
                       QAbstractSocket::DontShareAddress));
    probe.close();
    QCOMPARE(n.client.writeDatagram("T", QHostAddress(QHostAddress::LocalHost), moved), qint64(1));
    QTRY_COMPARE(n.keyed, QStringLiteral("ET"));

    // Closes.
    ok(false, moved);
    QVERIFY(!parts(n.w).networkKeyer()->isListening());
    QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), moved,
                       QAbstractSocket::DontShareAddress));
    const settings::NetworkKeyingSettings expected{false, moved};
    QCOMPARE(parts(n.w).networkKeying(), expected);
    QVERIFY(n.f.dialogs.shown.isEmpty());
}

void TstNetworkKeying::dialogCancelChangesNothing() {
    NetFixture n;
    n.start();
    whenBoxOpens(n.w.get(), [](QWidget* box) {
        auto* dialog = dynamic_cast<NetworkKeyingDialog*>(box);
        QVERIFY(dialog);
        QVERIFY(dialog->enabledBox()->isChecked());
        dialog->enabledBox()->setChecked(false);
        dialog->portBox()->setValue(1234);
        QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    parts(n.w).NetworkKeying1()->trigger();
    const settings::NetworkKeyingSettings expected{true, n.port};
    QCOMPARE(parts(n.w).networkKeying(), expected);
    QVERIFY(parts(n.w).networkKeyer()->isListening());
    n.send("E");
    QTRY_COMPARE(n.keyed, QStringLiteral("E"));
}

QTEST_MAIN(TstNetworkKeying)
#include "tst_network_keying.moc"
