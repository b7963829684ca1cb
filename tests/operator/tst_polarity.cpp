// Key down is the keying line cleared (as designed) or, for the common transistor and
// opto-coupler interfaces, the line asserted. Every path that touches the line follows the level
// in force; the level is chosen in a dialog, takes effect at once and is kept in the serial
// settings file only once it was chosen.

#include "operator_fixture.h"

#include "box_closer.h"
#include "file_bytes.h"
#include "keyer/converge.h"
#include "operator/polarity_dialog.h"
#include "platform/widgets/serial_setup_dialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUdpSocket>
#include <QtTest>

#include <functional>

using Call = platform::RecordingBackend::Call;

namespace {

const QByteArray kAssertedIni("[KeyingLine]\r\nKeyDown=Asserted\r\n");

// A UDP port that nothing on 127.0.0.1 holds right now.
quint16 freeUdpPort() {
    QUdpSocket probe;
    if (!probe.bind(QHostAddress(QHostAddress::LocalHost), 0, QAbstractSocket::DontShareAddress))
        return 0;
    return probe.localPort();
}

// A client of the network keyer on a port of its own.
struct Network {
    quint16 port = freeUdpPort();
    QUdpSocket client;
    void listen(TcwFm& w) { QCOMPARE(parts(w).networkKeyer()->listen(port), QString()); }
    void send(const QByteArray& datagram) {
        QCOMPARE(client.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), port),
                 datagram.size());
    }
};

void choosePortInSetup(TcwFm& w, const QString& port) {
    whenBoxOpens(&w, [port](QWidget* box) {
        auto* dialog = dynamic_cast<platform::SerialSetupDialog*>(box);
        QVERIFY(dialog);
        dialog->portField()->setText(port);
        dialog->buttons()->button(QDialogButtonBox::Ok)->click();
    });
    parts(w).Configure2Click();
}

void choosePolarity(TcwFm& w, bool asserted, bool ok = true) {
    whenBoxOpens(&w, [asserted, ok](QWidget* box) {
        auto* dialog = dynamic_cast<KeyingPolarityDialog*>(box);
        QVERIFY(dialog);
        (asserted ? dialog->assertedChoice() : dialog->clearedChoice())->setChecked(true);
        dialog->buttons()->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
    parts(w).KeyingPolarity1Click();
}

} // namespace

using PathAction = std::function<void(TcwFm&)>;
Q_DECLARE_METATYPE(PathAction)

class TstPolarity : public QObject {
    Q_OBJECT
private slots:
    void everyPathFollowsTheLevel_data();
    void everyPathFollowsTheLevel();
    void choiceAppliesAtOnce_data();
    void choiceAppliesAtOnce();
    void cancelChangesNothing();
    void statusPanelShowsTheLevel();
    void iniOfAnOperatorWhoNeverChoseIsUnchanged();
    void choiceIsStored();
};

void TstPolarity::everyPathFollowsTheLevel_data() {
    QTest::addColumn<bool>("asserted");
    QTest::addColumn<QString>("keyingLine");
    QTest::addColumn<bool>("fromOpen");   // the calls of the open itself, else after it
    QTest::addColumn<PathAction>("path"); // then the calls are awaited (network keying)
    QTest::addColumn<QString>("calls");
    QTest::addColumn<QString>("linesAtEnd"); // what the guard would put at key up afterwards

    const PathAction none = [](TcwFm&) {};
    const PathAction typeE = [](TcwFm& w) {
        QTest::keyClicks(parts(w).memo1(), QStringLiteral("e"));
    };
    const PathAction tune = [](TcwFm& w) { parts(w).Button31()->Click(); };
    const PathAction tuneTwice = [](TcwFm& w) {
        parts(w).Button31()->Click();
        parts(w).Button31()->Click();
    };
    const PathAction setUp = [](TcwFm& w) { parts(w).Button2Click(); };
    const PathAction testRun = [](TcwFm& w) { parts(w).Button18Click(); };
    const PathAction portChange = [](TcwFm& w) { choosePortInSetup(w, QStringLiteral("COM2")); };
    const PathAction tuneThenPortChange = [](TcwFm& w) {
        parts(w).Button31()->Click();
        choosePortInSetup(w, QStringLiteral("COM2"));
    };
    const PathAction tuneThenExit = [](TcwFm& w) {
        parts(w).Button31()->Click();
        parts(w).Exit1Click();
    };
    const PathAction tuneThenClose = [](TcwFm& w) {
        parts(w).Button31()->Click();
        QVERIFY(w.close());
    };
    const PathAction endSignal = [](TcwFm& w) { w.endOnRequest(); };
    const PathAction tuneThenStop = [](TcwFm& w) {
        parts(w).Button31()->Click();
        w.keyUpForStop();
    };
    const PathAction tuneThenLineMoves = [](TcwFm& w) {
        parts(w).Button31()->Click();
        parts(w).Selected_Line() = QStringLiteral("DTR");
        parts(w).storeKeyingLineChoice();
    };
    const PathAction networkText = [](TcwFm& w) {
        Network n;
        n.listen(w);
        n.send("E"); // keyed once the event loop runs
    };
    const PathAction networkTune = [](TcwFm& w) {
        Network n;
        n.listen(w);
        n.send("\x1b"
               "c10");
        QTRY_VERIFY(parts(w).networkKeyer()->tuneHeld());
        n.send("\x1b"
               "4"); // abort: the tune ends early
        QTRY_VERIFY(!parts(w).networkKeyer()->tuneHeld());
    };
    const QString run = QString::fromLatin1(keyer::kCalibrationText);

    struct Row {
        const char* name;
        const char* line;
        bool fromOpen;
        PathAction path;
        QString clearedCalls, assertedCalls;
        const char *clearedAtEnd, *assertedAtEnd;
    };
    const Row rows[] = {
        // The open puts both lines at rest (key up, PTT off) whatever their control modes and
        // whichever line keys: the other line may be the PTT half of a two-line interface. The
        // guard would put both there.
        {"open, RTS", "RTS", true, none, "D1 R1", "D0 R0", "DR", "D+R+"},
        {"open, DTR", "DTR", true, none, "D1 R1", "D0 R0", "DR", "D+R+"},
        {"open, no keying line stored", "", true, none, "D1 R1", "D0 R0", "DR", "D+R+"},
        {"open, no valid line stored", "LP1", true, none, "D1 R1", "D0 R0", "DR", "D+R+"},
        {"keyer, E on RTS", "RTS", false, typeE, "R0 R1 R1 R1 R1", "R1 R0 R0 R0 R0", "DR", "D+R+"},
        {"keyer, E on DTR", "DTR", false, typeE, "D0 D1 D1 D1 D1", "D1 D0 D0 D0 D0", "DR", "D+R+"},
        {"TUNE hold, RTS", "RTS", false, tune, "R0", "R1", "DR", "D+R+"},
        {"TUNE hold and release, DTR", "DTR", false, tuneTwice, "D0 D1", "D1 D0", "DR", "D+R+"},
        {"TUNE hold on RTS, keying line moved to DTR", "RTS", false, tuneThenLineMoves, "R0", "R1",
         "DR", "D+R+"},
        {"Set Up, DTR", "DTR", false, setUp, "D1", "D0", "DR", "D+R+"},
        {"calibration test run, RTS", "RTS", false, testRun, "R1 " + expectedCalls(run, 'R', false),
         "R0 " + expectedCalls(run, 'R', true), "DR", "D+R+"},
        {"network text, RTS", "RTS", false, networkText, expectedCalls("E", 'R', false),
         expectedCalls("E", 'R', true), "DR", "D+R+"},
        {"network tune, RTS", "RTS", false, networkTune, "R0 R1", "R1 R0", "DR", "D+R+"},
        // Reopened on the new port: both lines at rest.
        {"port reopened, RTS", "RTS", false, portChange, "D1 R1", "D0 R0", "DR", "D+R+"},
        // The hold goes up on the old port, and the new port opens with both lines at rest.
        {"port changed during a TUNE hold, DTR", "DTR", false, tuneThenPortChange, "D0 D1 D1 R1",
         "D1 D0 D0 R0", "DR", "D+R+"},
        // Exit puts a hold on DTR up (DTR's control mode back to enabled), then the close ends
        // any other hold; a line that rests is not touched.
        {"Exit during a TUNE hold, RTS", "RTS", false, tuneThenExit, "R0 R1", "R1 R0", "DR",
         "D+R+"},
        {"Exit during a TUNE hold, DTR", "DTR", false, tuneThenExit, "D0 D1 D1", "D1 D0 D0", "DR",
         "D+R+"},
        {"close button during a TUNE hold, RTS", "RTS", false, tuneThenClose, "R0 R1", "R1 R0",
         "DR", "D+R+"},
        {"end signal, RTS", "RTS", false, endSignal, "R1", "R0", "DR", "D+R+"},
        {"stopped during a TUNE hold, RTS", "RTS", false, tuneThenStop, "R0 R1 R1", "R1 R0 R0",
         "DR", "D+R+"},
    };
    for (const Row& r : rows) {
        for (const bool asserted : {false, true}) {
            QTest::addRow("%s, key down %s", r.name, asserted ? "asserted" : "cleared")
                << asserted << QString::fromLatin1(r.line) << r.fromOpen << r.path
                << (asserted ? r.assertedCalls : r.clearedCalls)
                << QString::fromLatin1(asserted ? r.assertedAtEnd : r.clearedAtEnd);
        }
    }
}

void TstPolarity::everyPathFollowsTheLevel() {
    QFETCH(bool, asserted);
    QFETCH(QString, keyingLine);
    QFETCH(bool, fromOpen);
    QFETCH(PathAction, path);
    QFETCH(QString, calls);
    QFETCH(QString, linesAtEnd);
    OperatorFixture f;
    if (!keyingLine.isEmpty())
        f.storeKeyingLine(keyingLine);
    if (asserted)
        writeAll(f.path(QStringLiteral("dadUzada.ini")), kAssertedIni);
    auto w = f.makeWindow();
    QCOMPARE(parts(w).keyDownLevel(),
             asserted ? settings::KeyDownLevel::Asserted : settings::KeyDownLevel::Cleared);
    if (fromOpen)
        QCOMPARE(f.port->events.first().call, Call::Open);
    else
        f.port->clear();
    path(*w);
    QTRY_COMPARE(f.port->lineCalls(), calls);
    QCOMPARE(f.port->linesAtEnd, linesAtEnd);
}

void TstPolarity::choiceAppliesAtOnce_data() {
    QTest::addColumn<QString>("keyingLine");
    QTest::addColumn<bool>("hold");
    QTest::addColumn<bool>("toAsserted");
    QTest::addColumn<QString>("calls");
    QTest::addColumn<QString>("linesAtEnd");
    QTest::addColumn<QString>("panel");
    // A hold is released at the old level first; then both lines go to the new rest level.
    QTest::newRow("RTS, to asserted") << "RTS" << false << true << "D0 R0"
                                      << "D+R+"
                                      << "RTS+";
    QTest::newRow("RTS during a TUNE hold, to asserted") << "RTS" << true << true << "R0 R1 D0 R0"
                                                         << "D+R+"
                                                         << "RTS+";
    QTest::newRow("DTR during a TUNE hold, back to cleared")
        << "DTR" << true << false << "D1 D0 D1 R1"
        << "DR"
        << "DTR";
    QTest::newRow("no keying line, to asserted") << "" << false << true << "D0 R0"
                                                 << "D+R+"
                                                 << "+";
}

void TstPolarity::choiceAppliesAtOnce() {
    QFETCH(QString, keyingLine);
    QFETCH(bool, hold);
    QFETCH(bool, toAsserted);
    QFETCH(QString, calls);
    QFETCH(QString, linesAtEnd);
    QFETCH(QString, panel);
    OperatorFixture f;
    if (!keyingLine.isEmpty())
        f.storeKeyingLine(keyingLine);
    if (!toAsserted)
        writeAll(f.path(QStringLiteral("dadUzada.ini")), kAssertedIni);
    auto w = f.makeWindow();
    f.port->clear();
    if (hold)
        parts(w).Button31()->Click();
    choosePolarity(*w, toAsserted);
    QCOMPARE(f.port->lineCalls(), calls);
    QCOMPARE(f.port->linesAtEnd, linesAtEnd);
    QCOMPARE(parts(w).Tuning(), false);
    QCOMPARE(parts(w).Button31()->text(), QStringLiteral("TUNE"));
    QCOMPARE(parts(w).StatusBar1()->panelText(3), panel);
    // The next hold keys at the new level.
    if (!keyingLine.isEmpty()) {
        f.port->clear();
        parts(w).Button31()->Click();
        const char line = keyingLine.at(0).toLatin1();
        QCOMPARE(f.port->lineCalls(), QStringLiteral("%1%2").arg(line).arg(toAsserted ? 1 : 0));
    }
}

void TstPolarity::cancelChangesNothing() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("RTS"));
    auto w = f.makeWindow();
    f.port->clear();
    choosePolarity(*w, true, false);
    QCOMPARE(parts(w).keyDownLevel(), settings::KeyDownLevel::Cleared);
    QCOMPARE(f.port->lineCalls(), QString());
    QCOMPARE(f.port->linesAtEnd, QStringLiteral("DR"));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("dadUzada.ini"))));
}

void TstPolarity::statusPanelShowsTheLevel() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    writeAll(f.path(QStringLiteral("dadUzada.ini")), "[keyingline]\r\nkeydown=ASSERTED\r\n");
    auto w = f.makeWindow();
    QCOMPARE(parts(w).StatusBar1()->panelText(3), QStringLiteral("DTR+"));
    choosePolarity(*w, false);
    QCOMPARE(parts(w).StatusBar1()->panelText(3), QStringLiteral("DTR"));
}

// A file written by the program for an operator who never chose stays byte for byte as it was
// after another run; nothing of the new section appears in it.
void TstPolarity::iniOfAnOperatorWhoNeverChoseIsUnchanged() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("RTS"));
    const QString ini = f.path(QStringLiteral("dadUzada.ini"));
    writeAll(ini, "; mine\r\n[ComPort1]\r\nPort=COM1\r\nBaudRate=9600\r\nStopBits=1\r\n"
                  "DataBits=8\r\nParity=None\r\nFlowControl=None\r\n");
    const QByteArray before = readAll(ini);
    {
        auto w = f.makeWindow();
        QVERIFY(w->close());
    }
    QCOMPARE(readAll(ini), before);
}

void TstPolarity::choiceIsStored() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("RTS"));
    const QString ini = f.path(QStringLiteral("dadUzada.ini"));
    {
        auto w = f.makeWindow();
        choosePolarity(*w, true);
        // Kept at once: a program killed now comes back at the level chosen.
        QVERIFY(readAll(ini).contains("[KeyingLine]\r\nKeyDown=Asserted\r\n"));
        choosePolarity(*w, false);
        QVERIFY(w->close());
    }
    // Once there, the key stays, with the level last chosen.
    QVERIFY(readAll(ini).contains("[KeyingLine]\r\nKeyDown=Cleared\r\n"));
    auto w = f.makeWindow();
    QCOMPARE(parts(w).keyDownLevel(), settings::KeyDownLevel::Cleared);
}

QTEST_MAIN(TstPolarity)
#include "tst_polarity.moc"
