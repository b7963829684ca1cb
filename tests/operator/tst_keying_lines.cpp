// The two lines of a keying interface, CW and PTT, under one owner: every path that touches a
// line, in both polarities, with no PTT line and with PTT on the other line. PTT goes on and its
// lead is waited before the first element; it goes off its tail after the last key-up of a send,
// or of a tune; an ordered end waits out a running tail; both lines rest at key up / PTT off after
// every end.

#include "operator_fixture.h"

#include "box_closer.h"
#include "file_bytes.h"
#include "keyer/converge.h"
#include "keyer/message_text.h"
#include "label_reading.h"
#include "operator/polarity_dialog.h"
#include "platform/serial/keying_lines.h"
#include "platform/widgets/serial_setup_dialog.h"
#include "recording_backend.h"

#include <QAccessible>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QUdpSocket>
#include <QtTest>

#include <functional>

using Call = platform::RecordingBackend::Call;
using Log = platform::RecordingBackend::Log;

namespace {

quint16 freeUdpPort() {
    QUdpSocket probe;
    if (!probe.bind(QHostAddress(QHostAddress::LocalHost), 0, QAbstractSocket::DontShareAddress))
        return 0;
    return probe.localPort();
}

QByteArray esc(const char* request) {
    return QByteArray("\x1b") + request;
}

// A logger on a port of its own, and the window it keys.
struct Run {
    Run(TcwFm& window, Log& calls) : w(window), log(calls) {}
    TcwFm& w;
    Log& log;
    quint16 port = freeUdpPort();
    QUdpSocket client;
    void listen() { QCOMPARE(parts(w).networkKeyer()->listen(port), QString()); }
    void send(const QByteArray& datagram) {
        QCOMPARE(client.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), port),
                 datagram.size());
    }
    // Sends text and waits until the whole of it has been keyed.
    void sendText(const QByteArray& text) {
        send(text);
        QTRY_VERIFY(parts(w).networkKeyer()->queuedBytes() == 0 &&
                    !parts(w).memo1()->text().isEmpty() &&
                    parts(w).memo1()->text().endsWith(QString::fromLatin1(text)));
    }
};

// The line tokens of keying `text`: K+ key down, K- key up, one per symbol.
QString elements(const QString& text) {
    QStringList parts;
    for (char c : text.toLatin1())
        for (char symbol : keyer::elementString(static_cast<unsigned char>(c)))
            parts << (symbol == '1' ? QStringLiteral("K+") : QStringLiteral("K-"));
    return parts.join(QLatin1Char(' '));
}

// A row's sequence for a polarity, a keying line and a PTT line: K the keying line, P the PTT
// line, D and R those lines by name; "+" keys down or puts PTT on, "-" rests. Without a PTT line
// the P tokens and the PTT waits (W lead, T tail) are not there.
QString expand(const QString& tokens, bool asserted, char key, char ptt) {
    QStringList out;
    for (const QString& t : tokens.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QChar role = t.at(0);
        if (ptt == 0 &&
            (role == QLatin1Char('P') || role == QLatin1Char('W') || role == QLatin1Char('T'))) {
            continue;
        }
        if (role == QLatin1Char('W') || role == QLatin1Char('T')) {
            out << t;
            continue;
        }
        const char line = role == QLatin1Char('K')   ? key
                          : role == QLatin1Char('P') ? ptt
                                                     : role.toLatin1();
        const bool active = t.at(1) == QLatin1Char('+');
        out << QStringLiteral("%1%2").arg(line).arg(active == asserted ? 1 : 0);
    }
    return out.join(QLatin1Char(' '));
}

// `actual` where it matches `expected`, token by token; "W~n" matches a lead wait of 1 to n ms.
QString sameSequence(const QString& actual, const QString& expected) {
    const QStringList a = actual.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList e = expected.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (a.size() != e.size())
        return actual;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] == e[i])
            continue;
        if (!e[i].startsWith(QLatin1String("W~")) || !a[i].startsWith(QLatin1Char('W')))
            return actual;
        const int waited = a[i].mid(1).toInt();
        if (waited < 1 || waited > e[i].mid(2).toInt())
            return actual;
    }
    return expected;
}

void moveKeyingLine(TcwFm& w, const QString& line) {
    parts(w).Selected_Line() = line;
    parts(w).storeKeyingLineChoice();
}

} // namespace

using Path = std::function<void(Run&)>;
Q_DECLARE_METATYPE(Path)
using LinesPath = std::function<void(platform::KeyingLines&)>;
Q_DECLARE_METATYPE(LinesPath)

class TstKeyingLines : public QObject {
    Q_OBJECT
private slots:
    void everyPathBothLines_data();
    void everyPathBothLines();
    void pttSettingsReadAndWritten_data();
    void pttSettingsReadAndWritten();
    void dialogSetsThePttLine();
    void panelShowsPtt();
    void transmitOffKeepsBothLinesAtRest_data();
    void transmitOffKeepsBothLinesAtRest();
    void transmitOffEndsTheTunes_data();
    void transmitOffEndsTheTunes();
    void eachOwnerItsLeadAndTail_data();
    void eachOwnerItsLeadAndTail();
    void guardToldTheTailsEnd_data();
    void guardToldTheTailsEnd();
    void overdueTailEndsBeforePttGoesOnAgain_data();
    void overdueTailEndsBeforePttGoesOnAgain();
    void pttTheGuardPutOffGoesOnWithItsLead_data();
    void pttTheGuardPutOffGoesOnWithItsLead();
};

void TstKeyingLines::everyPathBothLines_data() {
    QTest::addColumn<bool>("asserted");
    QTest::addColumn<QString>("keyingLine");
    QTest::addColumn<QString>("pttLine"); // empty: none
    QTest::addColumn<bool>("fromOpen");
    QTest::addColumn<Path>("path");
    QTest::addColumn<QString>("calls");

    const QString e = elements(QStringLiteral("E"));
    const Path none = [](Run&) {};
    const Path typeE = [](Run& r) { QTest::keyClicks(parts(r.w).memo1(), QStringLiteral("e")); };
    const Path typeEE = [](Run& r) { QTest::keyClicks(parts(r.w).memo1(), QStringLiteral("ee")); };
    const Path typeSpace = [](Run& r) {
        QTest::keyClicks(parts(r.w).memo1(), QStringLiteral(" "));
    };
    const Path message = [](Run& r) {
        parts(r.w).Edit2()->setText(QStringLiteral("E"));
        QTest::keyClick(parts(r.w).memo1(), Qt::Key_F1);
        parts(r.w).Button11Click(); // F1's click, whether or not the window holds the focus
    };
    const Path serial = [](Run& r) {
        parts(r.w).Edit5()->setText(QStringLiteral("%"));
        parts(r.w).SpinEdit4()->setValue(0); // the next number is 1
        parts(r.w).Button27Click();
    };
    const Path typeAhead = [](Run& r) {
        parts(r.w).Memo3()->setText(QStringLiteral("E"));
        parts(r.w).Button15Click();
    };
    const Path testRun = [](Run& r) { parts(r.w).Button18Click(); };
    const Path setUp = [](Run& r) { parts(r.w).Button2Click(); };
    const Path tune = [](Run& r) { parts(r.w).Button31()->Click(); };
    const Path tuneTwice = [](Run& r) {
        parts(r.w).Button31()->Click();
        parts(r.w).Button31()->Click();
    };
    const Path tuneThenTypeE = [](Run& r) {
        parts(r.w).Button31()->Click();
        parts(r.w).Button31()->Click();
        QTest::keyClicks(parts(r.w).memo1(), QStringLiteral("e"));
    };
    const Path tuneTailThenTypeE = [](Run& r) {
        parts(r.w).Button31()->Click();
        parts(r.w).Button31()->Click();
        r.log.runTails(); // the release's tail is over
        QTest::keyClicks(parts(r.w).memo1(), QStringLiteral("e"));
    };
    const Path typedDuringTune = [](Run& r) {
        parts(r.w).Button31()->Click();
        QTest::keyClicks(parts(r.w).memo1(), QStringLiteral("e"));
        r.log.runTails();
        QCOMPARE(parts(r.w).Button31()->text(), QStringLiteral("TUNING"));
        QVERIFY(parts(r.w).Tuning());
    };
    const Path networkText = [](Run& r) {
        r.listen();
        r.sendText("E");
    };
    const Path networkTextAfterLead50 = [](Run& r) {
        r.listen();
        r.send(esc("d50"));
        r.sendText("E");
    };
    const Path networkTextInLoggersPtt = [](Run& r) {
        r.listen();
        r.send(esc("a1"));
        r.sendText("E");
        r.log.runTails(); // the tail is over; the logger still holds PTT
        QCOMPARE(parts(r.w).ComPort1()->lines().pttOn(),
                 parts(r.w).ComPort1()->lines().pttLine() != keyer::KeyLine::None);
        r.send(esc("a0"));
        QTRY_VERIFY(
            !parts(r.w).ComPort1()->lines().holdsPtt(parts(r.w).networkKeyer()->lineOwner()));
    };
    // A logger's PTT off (ESC a0) is its own: at once, but a send's tail still running goes on.
    const Path loggersPttOffInATail = [](Run& r) {
        r.listen();
        r.send(esc("a1"));
        r.sendText("E");
        r.send(esc("a0"));
        QTRY_VERIFY(
            !parts(r.w).ComPort1()->lines().holdsPtt(parts(r.w).networkKeyer()->lineOwner()));
        QCOMPARE(parts(r.w).ComPort1()->lines().pttOn(),
                 parts(r.w).ComPort1()->lines().pttLine() != keyer::KeyLine::None);
    };
    const Path networkTune = [](Run& r) {
        r.listen();
        r.send(esc("c10"));
        QTRY_VERIFY(parts(r.w).networkKeyer()->tuneHeld());
        r.send(esc("4"));
        QTRY_VERIFY(!parts(r.w).networkKeyer()->tuneHeld());
    };
    const Path networkTextDuringTune = [](Run& r) {
        r.listen();
        parts(r.w).Button31()->Click();
        r.send("E");
        QTRY_COMPARE(parts(r.w).networkKeyer()->queuedBytes(), std::size_t(1));
        QCOMPARE(parts(r.w).Button31()->text(), QStringLiteral("TUNING")); // the hold goes on
        parts(r.w).Button31()->Click();
        QTRY_COMPARE(parts(r.w).networkKeyer()->queuedBytes(), std::size_t(0));
        QTRY_VERIFY(parts(r.w).memo1()->text().endsWith(QLatin1Char('E')));
    };
    // Killed with -9 (the guard then puts the lines it was told at rest): what it was told after
    // a network tune whose keying line moved to the other line.
    const Path networkTuneLineMovedKilled = [](Run& r) {
        r.listen();
        r.send(esc("c10"));
        QTRY_VERIFY(parts(r.w).networkKeyer()->tuneHeld());
        moveKeyingLine(r.w, QStringLiteral("DTR"));
        QCOMPARE(r.log.linesAtEnd,
                 QString::fromLatin1(parts(r.w).keyDownLevel() == settings::KeyDownLevel::Asserted
                                         ? "D+R+"
                                         : "DR"));
    };
    const Path portChangeDuringTune = [](Run& r) {
        parts(r.w).Button31()->Click();
        whenBoxOpens(&r.w, [](QWidget* box) {
            auto* dialog = dynamic_cast<platform::SerialSetupDialog*>(box);
            QVERIFY(dialog);
            dialog->portField()->setText(QStringLiteral("COM2"));
            dialog->buttons()->button(QDialogButtonBox::Ok)->click();
        });
        parts(r.w).Configure2Click();
        QCOMPARE(parts(r.w).Button31()->text(), QStringLiteral("TUNE"));
    };
    const Path exitDuringTune = [](Run& r) {
        parts(r.w).Button31()->Click();
        parts(r.w).Exit1Click();
    };
    const Path closeDuringTune = [](Run& r) {
        parts(r.w).Button31()->Click();
        QVERIFY(r.w.close());
    };
    const Path signalDuringLoggersPtt = [](Run& r) {
        r.listen();
        r.send(esc("a1"));
        QTRY_VERIFY(
            parts(r.w).ComPort1()->lines().holdsPtt(parts(r.w).networkKeyer()->lineOwner()));
        r.w.endOnRequest();
    };
    const Path signalDuringTail = [](Run& r) {
        QTest::keyClicks(parts(r.w).memo1(), QStringLiteral("e"));
        r.w.endOnRequest();
    };
    const Path closeDuringTail = [](Run& r) {
        QTest::keyClicks(parts(r.w).memo1(), QStringLiteral("e"));
        QVERIFY(r.w.close());
    };
    const Path stopDuringTail = [](Run& r) {
        QTest::keyClicks(parts(r.w).memo1(), QStringLiteral("e"));
        r.w.keyUpForStop(); // Ctrl+Z before the tail is over
    };
    const Path guardReleaseDuringLoggersPtt = [](Run& r) {
        r.listen();
        r.send(esc("a1"));
        QTRY_VERIFY(
            parts(r.w).ComPort1()->lines().holdsPtt(parts(r.w).networkKeyer()->lineOwner()));
        r.log.guardReport(platform::GuardEvent::ReleasedWhileStopped);
        QVERIFY(!parts(r.w).ComPort1()->lines().pttOn());
    };

    const auto text = [](const std::u16string& s) { return QString::fromStdU16String(s); };
    const QString messageText = text(keyer::messageSendText(u"E"));
    const QString serialText = text(keyer::serialSendText(u"%", 1));
    const QString run = QString::fromLatin1(keyer::kCalibrationText);

    struct Row {
        const char* name;
        const char* keying;
        bool fromOpen;
        Path path;
        QString tokens;
    };
    const Row rows[] = {
        {"open", "RTS", true, none, "D- R-"},
        {"open, keying DTR", "DTR", true, none, "D- R-"},
        {"typed letter", "RTS", false, typeE, "P+ W20 " + e + " T300 P-"},
        {"typed letter, keying DTR", "DTR", false, typeE, "P+ W20 " + e + " T300 P-"},
        // The second letter comes within the first one's tail: PTT stays on, no new lead.
        {"two letters within the tail", "RTS", false, typeEE,
         "P+ W20 " + e + " T300 " + e + " T300 P-"},
        // A leading space keys nothing down: PTT goes on with the first character that does.
        {"F1 message", "RTS", false, message,
         elements(messageText.left(1)) + " P+ W20 " + elements(messageText.mid(1)) + " T300 P-"},
        {"serial number", "RTS", false, serial,
         elements(serialText.left(1)) + " P+ W20 " + elements(serialText.mid(1)) + " T300 P-"},
        {"type-ahead", "RTS", false, typeAhead,
         elements(QStringLiteral(" ")) + " P+ W20 " + elements(QStringLiteral("E ")) + " T300 P-"},
        // A space alone keys nothing down and puts PTT on for nobody.
        {"typed space", "RTS", false, typeSpace, elements(QStringLiteral(" "))},
        // Set Up's key-up, then PTT and its lead before the run's start is stamped.
        {"calibration test run", "RTS", false, testRun, "K- P+ W20 " + elements(run) + " T300 P-"},
        {"Set Up", "RTS", false, setUp, "K-"},
        {"TUNE hold", "RTS", false, tune, "P+ W20 K+"},
        // The tail after a tune's key-up, as after a send's.
        {"TUNE hold and release", "RTS", false, tuneTwice, "P+ W20 K+ K- T300 P-"},
        // At least a character's gap between the carrier and the next element: three units.
        // Within the release's tail PTT stays on and no new lead is waited.
        {"typed letter after a TUNE release", "RTS", false, tuneThenTypeE,
         "P+ W20 K+ K- T300 K- K- K- " + e + " T300 P-"},
        {"typed letter after a TUNE release's tail", "RTS", false, tuneTailThenTypeE,
         "P+ W20 K+ K- T300 P- K- K- K- P+ W20 " + e + " T300 P-"},
        // Keyed on the held line: the hold goes on; the send's own PTT ends under the tune's.
        {"typed letter during a TUNE hold", "RTS", false, typedDuringTune, "P+ W20 K+ T300"},
        {"network text", "RTS", false, networkText, "P+ W20 " + e + " T300 P-"},
        // A logger's lead longer than the operator's is waited; a shorter one would not be.
        {"network text after ESC d50", "RTS", false, networkTextAfterLead50,
         "P+ W50 " + e + " T300 P-"},
        // PTT came on with ESC a1, a moment before the text: the rest of the lead is waited
        // ("W~20": what is left of 20 ms).
        {"network text around ESC a1 and ESC a0", "RTS", false, networkTextInLoggersPtt,
         "P+ W~20 " + e + " T300 P-"},
        {"ESC a0 within a send's tail", "RTS", false, loggersPttOffInATail,
         "P+ W~20 " + e + " T300 P-"},
        {"network tune, then abort", "RTS", false, networkTune, "P+ W20 K+ K- T300 P-"},
        // Waits for the release; the text comes within its tail: no new lead.
        {"network text during a TUNE hold", "RTS", false, networkTextDuringTune,
         "P+ W20 K+ K- T300 K- K- K- " + e + " T300 P-"},
        // PTT (DTR) goes off when the keying line moves onto it; the tune keeps its own line.
        {"network tune, keying line moved, kill -9", "RTS", false, networkTuneLineMovedKilled,
         "P+ W20 K+ P-"},
        {"port change during a TUNE hold", "RTS", false, portChangeDuringTune,
         "P+ W20 K+ K- P- D- R-"},
        // An ordered end waits out the tail after the hold's key-up ("W~300": what is left of
        // it), then PTT goes off.
        {"Exit during a TUNE hold", "RTS", false, exitDuringTune, "P+ W20 K+ K- T300 W~300 P-"},
        // Exit puts a hold on DTR up; the close then puts the keying line up once more.
        {"Exit during a TUNE hold, keying DTR", "DTR", false, exitDuringTune,
         "P+ W20 K+ K- T300 K- W~300 P-"},
        {"close button during a TUNE hold", "RTS", false, closeDuringTune,
         "P+ W20 K+ K- T300 W~300 P-"},
        {"end signal during a tail", "RTS", false, signalDuringTail,
         "P+ W20 " + e + " T300 W~300 P- K-"},
        {"close button during a tail", "RTS", false, closeDuringTail,
         "P+ W20 " + e + " T300 W~300 P-"},
        // The last key-up was long ago: nothing is waited.
        {"end signal during a logger's PTT", "RTS", false, signalDuringLoggersPtt, "P+ P- K-"},
        {"Ctrl+Z during a tail", "RTS", false, stopDuringTail, "P+ W20 " + e + " T300 P- K-"},
        {"guard's key-up after a stop during a logger's PTT", "RTS", false,
         guardReleaseDuringLoggersPtt, "P+ P-"},
    };
    for (const Row& r : rows) {
        const QString keying = QString::fromLatin1(r.keying);
        const QString other =
            keying == QLatin1String("RTS") ? QStringLiteral("DTR") : QStringLiteral("RTS");
        for (const bool asserted : {false, true}) {
            for (const QString& ptt : {QString(), other}) {
                const char key = keying.at(0).toLatin1();
                const char p = ptt.isEmpty() ? 0 : ptt.at(0).toLatin1();
                QTest::addRow("%s, key down %s, PTT %s", r.name, asserted ? "asserted" : "cleared",
                              ptt.isEmpty() ? "none" : qPrintable(ptt))
                    << asserted << keying << ptt << r.fromOpen << r.path
                    << expand(r.tokens, asserted, key, p);
            }
        }
    }
}

void TstKeyingLines::everyPathBothLines() {
    QFETCH(bool, asserted);
    QFETCH(QString, keyingLine);
    QFETCH(QString, pttLine);
    QFETCH(bool, fromOpen);
    QFETCH(Path, path);
    QFETCH(QString, calls);
    OperatorFixture f;
    f.storeKeyingLine(keyingLine);
    QByteArray ini = "[KeyingLine]\r\nPttLead=20\r\nPttTail=300\r\n";
    if (asserted)
        ini += "KeyDown=Asserted\r\n";
    if (!pttLine.isEmpty())
        ini += "Ptt=" + pttLine.toLatin1() + "\r\n";
    writeAll(f.path(QStringLiteral("dadUzada.ini")), ini);
    auto w = f.makeWindow();
    if (!fromOpen)
        f.port->clear();
    Run r(*w, *f.port);
    path(r);
    QTRY_COMPARE((f.port->runTails(), sameSequence(f.port->sequence(), calls)), calls);
    // Whatever was held, the guard puts both lines at rest should the program end now; no tail
    // runs that it would end.
    QCOMPARE(f.port->linesAtEnd, QString::fromLatin1(asserted ? "D+R+" : "DR"));
    QVERIFY(f.port->tailEnd == std::chrono::steady_clock::time_point{});
    // Once the path has ended, both lines rest: key up, PTT off (unless a hold is on).
    platform::KeyingLines& lines = parts(w).ComPort1()->lines();
    if (!lines.anyTuneHold() && !lines.anyPttHold()) {
        const int rest = asserted ? 0 : 1;
        QVERIFY(f.port->lastLevel(Call::DTR) == rest || f.port->lastLevel(Call::DTR) == -1);
        QVERIFY(f.port->lastLevel(Call::RTS) == rest || f.port->lastLevel(Call::RTS) == -1);
    }
}

void TstKeyingLines::pttSettingsReadAndWritten_data() {
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<int>("line"); // settings::PttLine
    QTest::addColumn<int>("lead");
    QTest::addColumn<int>("tail");
    using L = settings::PttLine;
    QTest::newRow("none written") << QByteArray() << int(L::None) << 0 << 0;
    QTest::newRow("RTS, 50, 300") << QByteArray("Ptt=RTS\r\nPttLead=50\r\nPttTail=300\r\n")
                                  << int(L::RTS) << 50 << 300;
    QTest::newRow("any case") << QByteArray("ptt=dtr\r\npttlead=7\r\nPTTTAIL=9\r\n") << int(L::DTR)
                              << 7 << 9;
    QTest::newRow("unreadable gives the defaults")
        << QByteArray("Ptt=CTS\r\nPttLead=fast\r\nPttTail=1.5\r\n") << int(L::None) << 0 << 0;
    QTest::newRow("out of range clamped")
        << QByteArray("Ptt=RTS\r\nPttLead=-20\r\nPttTail=99999\r\n") << int(L::RTS) << 0 << 2500;
}

// The PTT settings in section KeyingLine: read without regard to case, the defaults for anything
// unreadable, written back only where they are not the default or were already there.
void TstKeyingLines::pttSettingsReadAndWritten() {
    QFETCH(QByteArray, section);
    QFETCH(int, line);
    QFETCH(int, lead);
    QFETCH(int, tail);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("dadUzada.ini"));
    writeAll(ini, "[KeyingLine]\r\n" + section);
    const settings::PttSettings read = settings::loadPttSettings(ini);
    QCOMPARE(int(read.line), line);
    QCOMPARE(read.leadMs, lead);
    QCOMPARE(read.tailMs, tail);
    // A file without the keys gets only those that are not the default.
    const QString fresh = dir.filePath(QStringLiteral("fresh.ini"));
    writeAll(fresh, "[ComPort1]\r\nPort=COM1\r\n");
    QVERIFY(settings::storePttSettings(fresh, read));
    const QByteArray written = readAll(fresh);
    QCOMPARE(written.contains("Ptt="), read.line != settings::PttLine::None);
    QCOMPARE(written.contains("PttLead="), read.leadMs != 0);
    QCOMPARE(written.contains("PttTail="), read.tailMs != 0);
    QCOMPARE(settings::loadPttSettings(fresh), read);
}

// The interface dialog offers the other line only, and its choice is in force and kept at once.
void TstKeyingLines::dialogSetsThePttLine() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    QStringList offered;
    whenBoxOpens(w.get(), [&offered](QWidget* box) {
        auto* dialog = dynamic_cast<KeyingPolarityDialog*>(box);
        QVERIFY(dialog);
        for (int i = 0; i < dialog->pttLineBox()->count(); ++i)
            offered << dialog->pttLineBox()->itemText(i);
        QCOMPARE(dialog->pttLineBox()->accessibleName(), QStringLiteral("PTT line"));
        QCOMPARE(dialog->leadBox()->accessibleName(), QStringLiteral("PTT lead"));
        QCOMPARE(dialog->tailBox()->accessibleName(), QStringLiteral("PTT tail"));
        QCOMPARE(dialog->assertedChoice()->nextInFocusChain(), dialog->pttLineBox());
        // A screen reader reads the line chosen, as its text, before and after a change.
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(dialog->pttLineBox());
        QVERIFY(reader && reader->textInterface());
        const auto shown = [reader] {
            return reader->textInterface()->text(0, reader->textInterface()->characterCount());
        };
        QCOMPARE(shown(), QStringLiteral("None"));
        dialog->pttLineBox()->setCurrentText(QStringLiteral("RTS"));
        QCOMPARE(shown(), QStringLiteral("RTS"));
        // The warning reads as itself, so that a screen reader says it as the dialog opens.
        const auto [name, text] = labelNameAndText(dialog, QStringLiteral("Warning:"));
        QVERIFY(!text.isEmpty());
        QCOMPARE(name, text);
        dialog->leadBox()->setValue(40);
        dialog->tailBox()->setValue(200);
        dialog->buttons()->button(QDialogButtonBox::Ok)->click();
    });
    parts(w).KeyingPolarity1Click();
    QCOMPARE(offered, (QStringList{QStringLiteral("None"), QStringLiteral("RTS")}));
    QCOMPARE(parts(w).ComPort1()->lines().pttLine(), keyer::KeyLine::RTS);
    QCOMPARE(parts(w).ComPort1()->lines().lead(platform::KeyingLines::kOperator),
             std::chrono::milliseconds(40));
    QCOMPARE(parts(w).ComPort1()->lines().tail(), std::chrono::milliseconds(200));
    const QByteArray ini = readAll(f.path(QStringLiteral("dadUzada.ini")));
    QVERIFY2(ini.contains("Ptt=RTS\r\nPttLead=40\r\nPttTail=200\r\n"), ini.constData());
}

void TstKeyingLines::panelShowsPtt() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    writeAll(f.path(QStringLiteral("dadUzada.ini")),
             "[KeyingLine]\r\nKeyDown=Asserted\r\nPtt=RTS\r\nPttTail=100\r\n");
    auto w = f.makeWindow();
    QCOMPARE(parts(w).StatusBar1()->panelText(3), QStringLiteral("DTR+ PTT RTS+"));
    QTest::keyClicks(parts(w).memo1(), QStringLiteral("e"));
    QCOMPARE(parts(w).StatusBar1()->panelText(3), QStringLiteral("DTR+ PTT RTS+ ON"));
    f.port->runTails();
    QCOMPARE(parts(w).StatusBar1()->panelText(3), QStringLiteral("DTR+ PTT RTS+"));
}

namespace {

// Lines keying DTR with PTT on RTS (or none), a lead of 20 ms and a tail of `tail`, on an open
// recording backend.
struct LinesOnly {
    std::shared_ptr<Log> log = std::make_shared<Log>();
    platform::RecordingBackend backend{log};
    platform::KeyingLines lines{backend};
    LinesOnly(bool asserted, bool ptt, std::chrono::milliseconds tail) {
        backend.open(settings::SerialSettings{});
        lines.setKeyDownLevel(asserted ? settings::KeyDownLevel::Asserted
                                       : settings::KeyDownLevel::Cleared);
        lines.setKeyingLine(keyer::KeyLine::DTR);
        lines.setPttLine(ptt ? keyer::KeyLine::RTS : keyer::KeyLine::None);
        lines.setPttTimes(std::chrono::milliseconds(20), tail);
        lines.opened();
        log->clear();
    }
};

void sendE(platform::KeyingLines& l) {
    l.beginSend(platform::KeyingLines::kOperator);
    l.setKey(keyer::KeyLine::DTR, true);
    l.setKey(keyer::KeyLine::DTR, false);
    l.lastKeyUp();
    l.endSend();
}

} // namespace

// While a tail alone holds PTT the guard knows when it ends (it puts PTT off then should the
// program be stopped); whenever anything else holds PTT, or no tail runs, it is told none.
void TstKeyingLines::guardToldTheTailsEnd_data() {
    QTest::addColumn<bool>("ptt");
    QTest::addColumn<LinesPath>("path");
    QTest::addColumn<bool>("told");
    using L = platform::KeyingLines;
    constexpr platform::LineOwner op = L::kOperator;
    const LinesPath send = sendE;
    const LinesPath tuneReleased = [](L& l) {
        l.holdKey(op, keyer::KeyLine::DTR);
        l.releaseTune(op);
    };
    const LinesPath networkTuneReleased = [](L& l) {
        const platform::LineOwner host = l.addOwner(QStringLiteral("logger"));
        l.holdKey(host, keyer::KeyLine::DTR);
        l.releaseTune(host);
    };
    const LinesPath sendWithinTail = [](L& l) {
        sendE(l);
        l.beginSend(op);
    };
    const LinesPath loggersPtt = [](L& l) {
        l.holdPtt(l.addOwner(QStringLiteral("logger")));
        sendE(l);
    };
    const LinesPath loggersPttOff = [](L& l) {
        const platform::LineOwner logger = l.addOwner(QStringLiteral("logger"));
        l.holdPtt(logger);
        sendE(l);
        l.releasePtt(logger);
    };
    const LinesPath tuneInTail = [](L& l) {
        sendE(l);
        l.holdKey(op, keyer::KeyLine::DTR);
    };
    const LinesPath releasedAll = [](L& l) {
        sendE(l);
        l.releaseAll();
    };
    const LinesPath reopened = [](L& l) {
        sendE(l);
        l.opened();
    };
    QTest::newRow("a send's tail") << true << send << true;
    QTest::newRow("a TUNE release's tail") << true << tuneReleased << true;
    QTest::newRow("a network tune's tail") << true << networkTuneReleased << true;
    QTest::newRow("a send within the tail") << true << sendWithinTail << false;
    QTest::newRow("a logger's PTT over the tail") << true << loggersPtt << false;
    // ESC a0 within the tail: the tail alone holds PTT from then on.
    QTest::newRow("ESC a0 within the tail") << true << loggersPttOff << true;
    QTest::newRow("TUNE within the tail") << true << tuneInTail << false;
    QTest::newRow("every hold ended") << true << releasedAll << false;
    QTest::newRow("the port opened again") << true << reopened << false;
    QTest::newRow("no PTT line") << false << send << false;
}

void TstKeyingLines::guardToldTheTailsEnd() {
    QFETCH(bool, ptt);
    QFETCH(LinesPath, path);
    QFETCH(bool, told);
    LinesOnly l(false, ptt, std::chrono::milliseconds(300));
    const auto before = std::chrono::steady_clock::now();
    path(l.lines);
    const auto after = std::chrono::steady_clock::now();
    const auto end = l.log->tailEnd;
    QCOMPARE(end != std::chrono::steady_clock::time_point{}, told);
    if (told) { // the tail counts from the last key-up, made within the path
        QVERIFY(end - std::chrono::milliseconds(300) >= before);
        QVERIFY(end - std::chrono::milliseconds(300) <= after);
    }
    // Once the tail has run, no tail is left for the guard.
    l.log->runTails();
    if (!l.lines.anyPttHold() && !l.lines.anyTuneHold())
        QVERIFY(l.log->tailEnd == std::chrono::steady_clock::time_point{});
}

// A tail whose end has passed without its timer having run (the program was stopped, and the
// guard put PTT off at the tail's end; or the timer is late) counts as over: what puts PTT on next
// puts it off first, then on, and waits a new lead, rather than keying on a PTT that is off.
void TstKeyingLines::overdueTailEndsBeforePttGoesOnAgain_data() {
    QTest::addColumn<bool>("asserted");
    QTest::addColumn<LinesPath>("next");
    QTest::addColumn<QString>("calls");
    using L = platform::KeyingLines;
    const LinesPath send = [](L& l) { l.beginSend(L::kOperator); };
    const LinesPath tune = [](L& l) { l.holdKey(L::kOperator, keyer::KeyLine::DTR); };
    const LinesPath loggersPtt = [](L& l) { l.holdPtt(l.addOwner(QStringLiteral("logger"))); };
    for (const bool asserted : {false, true}) {
        const char* polarity = asserted ? "asserted" : "cleared";
        QTest::addRow("send, %s", polarity)
            << asserted << send << expand("P- P+ W20", asserted, 'D', 'R');
        QTest::addRow("TUNE, %s", polarity)
            << asserted << tune << expand("P- P+ W20 K+", asserted, 'D', 'R');
        QTest::addRow("ESC a1, %s", polarity)
            << asserted << loggersPtt << expand("P- P+", asserted, 'D', 'R');
    }
}

void TstKeyingLines::overdueTailEndsBeforePttGoesOnAgain() {
    QFETCH(bool, asserted);
    QFETCH(LinesPath, next);
    QFETCH(QString, calls);
    LinesOnly l(asserted, true, std::chrono::milliseconds(1));
    sendE(l.lines);
    const auto end = l.log->tailEnd;
    QVERIFY(end != std::chrono::steady_clock::time_point{});
    QTRY_VERIFY(std::chrono::steady_clock::now() >= end); // its timer is left unrun
    l.log->clear();
    next(l.lines);
    QCOMPARE(l.log->sequence(), calls);
    QVERIFY(l.lines.pttOn());
}

// The program was stopped after a last key-up (inside a character's closing units, or after the
// send) and the guard put PTT off at the tail's end. Once it goes on, the next character finds
// PTT off on the air and puts it on again with its lead: nothing is keyed without PTT. Where the
// guard did not (the program ran through a word space longer than the tail), PTT stays on
// between two characters of a message.
void TstKeyingLines::pttTheGuardPutOffGoesOnWithItsLead_data() {
    QTest::addColumn<bool>("asserted");
    QTest::addColumn<bool>("endSend"); // the send ended (its tail runs), or it is between chars
    QTest::addColumn<bool>("guardActed");
    QTest::addColumn<QString>("calls");
    for (const bool asserted : {false, true}) {
        const char* polarity = asserted ? "asserted" : "cleared";
        const QString again = expand("P+ W20", asserted, 'D', 'R');
        QTest::addRow("in a character's closing units, %s", polarity)
            << asserted << false << true << again;
        QTest::addRow("in the send's tail, %s", polarity) << asserted << true << true << again;
        QTest::addRow("a long word space, no stop, %s", polarity)
            << asserted << false << false << QString();
    }
}

void TstKeyingLines::pttTheGuardPutOffGoesOnWithItsLead() {
    QFETCH(bool, asserted);
    QFETCH(bool, endSend);
    QFETCH(bool, guardActed);
    QFETCH(QString, calls);
    LinesOnly l(asserted, true, std::chrono::milliseconds(1));
    l.lines.beginSend(platform::KeyingLines::kOperator);
    l.lines.setKey(keyer::KeyLine::DTR, true);
    l.lines.setKey(keyer::KeyLine::DTR, false);
    l.lines.lastKeyUp();
    const auto told = l.log->tailEnd; // known to the guard from the last key-up on
    QVERIFY(told != std::chrono::steady_clock::time_point{});
    if (endSend)
        l.lines.endSend();
    QTRY_VERIFY(std::chrono::steady_clock::now() >= told);
    const int rest =
        asserted ? 0 : platform::LineBackend::kLineDtr | platform::LineBackend::kLineRts;
    const int pttOn = asserted ? platform::LineBackend::kLineRts : platform::LineBackend::kLineDtr;
    l.log->lineLevels = guardActed ? rest : pttOn;
    l.log->clear();
    l.lines.beginSend(platform::KeyingLines::kOperator);
    QCOMPARE(l.log->sequence(), calls);
    QVERIFY(l.lines.pttOn());
}

// Transmit off: whatever is keyed or put on, both lines stay at rest (one call each, as usual),
// the key is still told to the sidetone, and switching back puts each line where what is still
// held wants it. A tune ends at the switch (its key-up told), so that switching back keys nothing.
void TstKeyingLines::transmitOffKeepsBothLinesAtRest_data() {
    QTest::addColumn<bool>("asserted");
    QTest::addColumn<LinesPath>("path");
    QTest::addColumn<QString>("told");     // the key listener's calls: + down, - up
    QTest::addColumn<QString>("afterOff"); // the calls when transmit off ends
    using L = platform::KeyingLines;
    const LinesPath send = [](L& l) {
        l.beginSend(L::kOperator);
        l.setKey(keyer::KeyLine::DTR, true);
        l.setKey(keyer::KeyLine::DTR, false);
        l.lastKeyUp();
        l.endSend();
    };
    const LinesPath tune = [](L& l) { l.holdKey(L::kOperator, keyer::KeyLine::DTR); };
    const LinesPath loggerPtt = [](L& l) { l.holdPtt(l.addOwner(QStringLiteral("logger"))); };
    for (const bool asserted : {false, true}) {
        const QString rest = QString::number(asserted ? 0 : 1);
        const QString active = QString::number(asserted ? 1 : 0);
        const char* polarity = asserted ? "asserted" : "cleared";
        // A send: PTT on, key down, key up, all at rest; PTT is on until its tail has run.
        QTest::newRow(qPrintable(QStringLiteral("send, %1").arg(polarity)))
            << asserted << send << "+ -" << QStringLiteral("D%1 R%2").arg(rest, active);
        // A tune put on under transmit off ends as it ends: key up, PTT off, then both at rest.
        QTest::newRow(qPrintable(QStringLiteral("TUNE, %1").arg(polarity)))
            << asserted << tune << "+" << QStringLiteral("D%1 R%1 D%1 R%1").arg(rest);
        QTest::newRow(qPrintable(QStringLiteral("logger's PTT, %1").arg(polarity)))
            << asserted << loggerPtt << "" << QStringLiteral("D%1 R%2").arg(rest, active);
    }
}

void TstKeyingLines::transmitOffKeepsBothLinesAtRest() {
    QFETCH(bool, asserted);
    QFETCH(LinesPath, path);
    QFETCH(QString, told);
    QFETCH(QString, afterOff);
    auto log = std::make_shared<Log>();
    platform::RecordingBackend backend(log);
    QVERIFY(backend.open(settings::SerialSettings{}));
    platform::KeyingLines lines(backend);
    lines.setKeyDownLevel(asserted ? settings::KeyDownLevel::Asserted
                                   : settings::KeyDownLevel::Cleared);
    lines.setKeyingLine(keyer::KeyLine::DTR);
    lines.setPttLine(keyer::KeyLine::RTS);
    lines.opened();
    QStringList heard;
    lines.setKeyListener([&heard](bool down) { heard << (down ? "+" : "-"); });
    lines.setTransmitOff(true);
    log->clear();
    path(lines);
    const int rest = asserted ? 0 : 1;
    for (const auto& e : log->events) {
        if (e.call == Call::DTR || e.call == Call::RTS)
            QCOMPARE(int(e.level), rest);
    }
    QVERIFY(!log->lineCalls().isEmpty());
    QCOMPARE(heard.join(QLatin1Char(' ')), told);
    log->clear();
    lines.setTransmitOff(false);
    QCOMPARE(log->lineCalls(), afterOff);
    // Everything ended: both at rest.
    log->runTails();
    lines.releaseAll();
    QCOMPARE(log->lastLevel(Call::DTR), rest);
    QCOMPARE(log->lastLevel(Call::RTS), rest);
    QCOMPARE(heard.join(QLatin1Char(' ')).endsWith(QLatin1Char('-')), !heard.isEmpty());
}

// Switching transmit off either way ends every tune first, as its release (key up, then PTT off;
// the key listener and the captions told), at the setting in force until then: the switch never
// keys the transmitter, and no tune goes on that the air does not carry. A logger's PTT goes on.
void TstKeyingLines::transmitOffEndsTheTunes_data() {
    QTest::addColumn<bool>("toOff");     // switched to transmit off, or back on
    QTest::addColumn<LinesPath>("path"); // what holds the lines before the switch
    QTest::addColumn<QString>("calls");  // at the switch
    QTest::addColumn<QString>("told");   // the key listener at the switch
    QTest::addColumn<bool>("pttHeld");   // a PTT hold goes on
    using L = platform::KeyingLines;
    const LinesPath tune = [](L& l) { l.holdKey(L::kOperator, keyer::KeyLine::DTR); };
    const LinesPath hostTune = [](L& l) {
        l.holdKey(l.addOwner(QStringLiteral("logger")), keyer::KeyLine::DTR);
    };
    const LinesPath bothTunes = [](L& l) {
        l.holdKey(l.addOwner(QStringLiteral("logger")), keyer::KeyLine::DTR);
        l.holdKey(L::kOperator, keyer::KeyLine::DTR);
    };
    const LinesPath loggersPtt = [](L& l) { l.holdPtt(l.addOwner(QStringLiteral("logger"))); };
    // Cleared: key down / PTT on is 0, rest is 1.
    QTest::newRow("TUNE, to off") << true << tune << "D1 R1 D1 R1"
                                  << "-" << false;
    QTest::newRow("a host's tune, to off") << true << hostTune << "D1 R1 D1 R1"
                                           << "-" << false;
    // The line both held goes up once, when the last of them ends.
    QTest::newRow("both tunes, to off") << true << bothTunes << "D1 R1 D1 R1"
                                        << "-" << false;
    QTest::newRow("logger's PTT, to off") << true << loggersPtt << "D1 R1"
                                          << "" << true;
    // Under transmit off the tune's key-up is at rest already; PTT too.
    QTest::newRow("TUNE, back on") << false << tune << "D1 R1 D1 R1"
                                   << "-" << false;
    QTest::newRow("logger's PTT, back on") << false << loggersPtt << "D1 R0"
                                           << "" << true;
}

void TstKeyingLines::transmitOffEndsTheTunes() {
    QFETCH(bool, toOff);
    QFETCH(LinesPath, path);
    QFETCH(QString, calls);
    QFETCH(QString, told);
    QFETCH(bool, pttHeld);
    LinesOnly l(false, true, std::chrono::milliseconds(0));
    if (!toOff)
        l.lines.setTransmitOff(true);
    path(l.lines);
    QStringList heard;
    l.lines.setKeyListener([&heard](bool down) { heard << (down ? "+" : "-"); });
    int changes = 0;
    l.lines.setOnChange([&changes] { ++changes; });
    l.log->clear();
    l.lines.setTransmitOff(toOff);
    QCOMPARE(l.log->lineCalls(), calls);
    QCOMPARE(heard.join(QLatin1Char(' ')), told);
    QVERIFY(!l.lines.anyTuneHold());
    QVERIFY(!l.lines.keyIsDown());
    QCOMPARE(l.lines.anyPttHold(), pttHeld);
    QCOMPARE(l.lines.pttOn(), pttHeld);
    QCOMPARE(changes > 0, !told.isEmpty()); // the captions follow a tune that ended
}

// Each owner's sends and tunes wait its lead and keep PTT on its tail after the last key-up:
// the operator's, or a host's own where that is longer (a host lengthens, never shortens them).
// A host that is removed ends its holds as their releases do; the operator's go on.
void TstKeyingLines::eachOwnerItsLeadAndTail_data() {
    QTest::addColumn<LinesPath>("path");
    QTest::addColumn<QString>("calls");
    using L = platform::KeyingLines;
    using ms = std::chrono::milliseconds;
    const auto sendBy = [](L& l, platform::LineOwner o) {
        l.beginSend(o);
        l.setKey(keyer::KeyLine::DTR, true);
        l.setKey(keyer::KeyLine::DTR, false);
        l.lastKeyUp();
        l.endSend();
    };
    const auto host = [](L& l, ms lead, ms tail) {
        const platform::LineOwner o = l.addOwner(QStringLiteral("host"));
        l.setOwnerLead(o, lead);
        l.setOwnerTail(o, tail);
        return o;
    };
    // The operator's lead is 20 ms, its tail 300 ms; cleared: key down / PTT on is 0.
    QTest::newRow("the operator's send")
        << LinesPath([=](L& l) { sendBy(l, L::kOperator); }) << "R0 W20 D0 D1 T300";
    QTest::newRow("a host's longer lead and tail")
        << LinesPath([=](L& l) { sendBy(l, host(l, ms(50), ms(400))); }) << "R0 W50 D0 D1 T400";
    QTest::newRow("a host's shorter lead and tail")
        << LinesPath([=](L& l) { sendBy(l, host(l, ms(5), ms(100))); }) << "R0 W20 D0 D1 T300";
    QTest::newRow("the operator's send beside a host's longer times") << LinesPath([=](L& l) {
        host(l, ms(50), ms(400));
        sendBy(l, L::kOperator);
    }) << "R0 W20 D0 D1 T300";
    // Two hosts: the second's send waits its own lead (none longer) and keeps its own tail.
    QTest::newRow("a second host, its own tail") << LinesPath([=](L& l) {
        host(l, ms(50), ms(0));
        sendBy(l, host(l, ms(0), ms(500)));
    }) << "R0 W20 D0 D1 T500";
    QTest::newRow("a host's tune, its lead and tail") << LinesPath([=](L& l) {
        const platform::LineOwner o = host(l, ms(50), ms(400));
        l.holdKey(o, keyer::KeyLine::DTR);
        l.releaseTune(o);
    }) << "R0 W50 D0 D1 T400";
    QTest::newRow("a removed host's tune ends with its tail") << LinesPath([=](L& l) {
        const platform::LineOwner o = host(l, ms(0), ms(400));
        l.holdKey(o, keyer::KeyLine::DTR);
        l.removeOwner(o);
        QVERIFY(!l.anyTuneHold());
        l.holdKey(o, keyer::KeyLine::DTR); // gone: holds nothing
    }) << "R0 W20 D0 D1 T400";
    QTest::newRow("a removed host's PTT goes off at once") << LinesPath([=](L& l) {
        const platform::LineOwner o = host(l, ms(0), ms(0));
        l.holdPtt(o);
        l.removeOwner(o);
        QVERIFY(!l.anyPttHold());
        l.holdPtt(o);
    }) << "R0 R1";
    QTest::newRow("the operator's TUNE outlives a removed host") << LinesPath([=](L& l) {
        const platform::LineOwner o = host(l, ms(0), ms(0));
        l.holdPtt(o);
        l.holdKey(L::kOperator, keyer::KeyLine::DTR);
        l.removeOwner(o);
        QCOMPARE(l.heldLine(L::kOperator), keyer::KeyLine::DTR);
        l.removeOwner(L::kOperator); // the operator is always there
        QCOMPARE(l.heldLine(L::kOperator), keyer::KeyLine::DTR);
    }) << "R0 W20 D0";
}

void TstKeyingLines::eachOwnerItsLeadAndTail() {
    QFETCH(LinesPath, path);
    QFETCH(QString, calls);
    LinesOnly l(false, true, std::chrono::milliseconds(300));
    path(l.lines);
    QCOMPARE(l.log->sequence(), calls);
}

QTEST_MAIN(TstKeyingLines)
#include "tst_keying_lines.moc"
