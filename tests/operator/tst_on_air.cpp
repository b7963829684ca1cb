// The transmitter is keyed only when the operator keys: the keying line is at key down (cleared)
// only inside keyed characters and TUNE holds, never while the program starts or after it ends.

#include "operator_fixture.h"

#include "box_closer.h"
#include "file_bytes.h"
#include "platform/widgets/serial_setup_dialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <functional>

Q_DECLARE_METATYPE(platform::GuardEvent)

using Call = platform::RecordingBackend::Call;

class TstOnAir : public QObject {
    Q_OBJECT
private slots:
    void guardEventsAreTold_data();
    void guardEventsAreTold();
    void startNeverKeys_data();
    void startNeverKeys();
    void keyDownOnlyInsideCharacters();
    void endLeavesKeyUp_data();
    void endLeavesKeyUp();
    void guardKnowsTheHeldLines();
    void portChangeEndsHold_data();
    void portChangeEndsHold();
    void closeDuringKeyingStopsAfterTheCharacter_data();
    void closeDuringKeyingStopsAfterTheCharacter();
};

void TstOnAir::startNeverKeys_data() {
    QTest::addColumn<QString>("keyingLine");
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("callsAtOpen");
    QTest::addColumn<QString>("linesAtEnd");
    // Opening puts both lines at rest (key up, PTT off: set) from the first call, whatever their
    // control modes and whichever line keys: the other line may be wired as PTT. The guard would
    // put both there.
    QTest::newRow("RTS stored") << "RTS" << QByteArray() << "D1 R1"
                                << "DR";
    QTest::newRow("DTR stored") << "DTR" << QByteArray() << "D1 R1"
                                << "DR";
    QTest::newRow("nothing stored") << "" << QByteArray() << "D1 R1"
                                    << "DR";
    QTest::newRow("no valid line stored") << "LP1" << QByteArray() << "D1 R1"
                                          << "DR";
    // Hardware flow control stored: the keyer still drives RTS.
    QTest::newRow("RTS stored, hardware flow control stored")
        << "RTS" << QByteArray("[ComPort1]\r\nFlowControl=Hardware\r\n") << "D1 R1"
        << "DR";
    QTest::newRow("DTR stored, hardware flow control stored")
        << "DTR" << QByteArray("[ComPort1]\r\nFlowControl=Hardware\r\n") << "D1 R1"
        << "DR";
}

void TstOnAir::startNeverKeys() {
    QFETCH(QString, keyingLine);
    QFETCH(QByteArray, ini);
    QFETCH(QString, callsAtOpen);
    QFETCH(QString, linesAtEnd);
    OperatorFixture f;
    if (!keyingLine.isEmpty())
        f.storeKeyingLine(keyingLine);
    if (!ini.isEmpty()) {
        QFile file(f.path(QStringLiteral("dadUzada.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }
    auto w = f.makeWindow();
    QCOMPARE(f.port->events.first().call, Call::Open);
    QCOMPARE(f.port->lineCalls(), callsAtOpen);
    QCOMPARE(f.port->linesAtEnd, linesAtEnd);
}

void TstOnAir::keyDownOnlyInsideCharacters() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("RTS"));
    auto w = f.makeWindow();
    f.port->clear();
    QTest::keyClicks(parts(w).memo1(), QStringLiteral("e"));
    QTest::keyClick(parts(w).memo1(), Qt::Key_Backspace); // deleting the text keys a space
    QCOMPARE(f.port->lineCalls(), QStringLiteral("R0 R1 R1 R1 R1") + QLatin1Char(' ') +
                                      expectedCalls(QStringLiteral(" "), 'R'));
}

void TstOnAir::endLeavesKeyUp_data() {
    QTest::addColumn<QString>("keyingLine");
    QTest::addColumn<bool>("hold");
    QTest::addColumn<bool>("byExit");
    QTest::newRow("close button, RTS") << "RTS" << false << false;
    QTest::newRow("close button during an RTS hold") << "RTS" << true << false;
    QTest::newRow("close button during a DTR hold") << "DTR" << true << false;
    QTest::newRow("Exit during an RTS hold") << "RTS" << true << true;
    QTest::newRow("Exit during a DTR hold") << "DTR" << true << true;
}

void TstOnAir::endLeavesKeyUp() {
    QFETCH(QString, keyingLine);
    QFETCH(bool, hold);
    QFETCH(bool, byExit);
    OperatorFixture f;
    f.storeKeyingLine(keyingLine);
    auto w = f.makeWindow();
    if (hold) {
        parts(w).Button31()->Click();
        QCOMPARE(parts(w).Button31()->text(), QStringLiteral("TUNING"));
    }
    const Call line = keyingLine == QLatin1String("DTR") ? Call::DTR : Call::RTS;
    QCOMPARE(f.port->lastLevel(line), hold ? 0 : 1);
    if (byExit)
        parts(w).Exit1Click();
    else
        QVERIFY(w->close());
    // The port stays open until the window is destroyed; the line has been released by then.
    QCOMPARE(f.port->lastLevel(line), 1);
    QCOMPARE(parts(w).Tuning(), false);
}

// The lines a guard process puts at key up should the program be killed: both, always, so that
// a line TUNE holds down is covered even after the keying line has moved to the other one.
void TstOnAir::guardKnowsTheHeldLines() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("RTS"));
    auto w = f.makeWindow();
    QCOMPARE(f.port->linesAtEnd, QStringLiteral("DR"));
    parts(w).Button31()->Click();
    QCOMPARE(f.port->linesAtEnd, QStringLiteral("DR"));
    parts(w).Selected_Line() = QStringLiteral("DTR");
    parts(w).storeKeyingLineChoice();
    QCOMPARE(f.port->linesAtEnd, QStringLiteral("DR"));
    parts(w).Button31()->Click(); // ends the hold on RTS
    QCOMPARE(parts(w).Button31()->text(), QStringLiteral("TUNE"));
    QCOMPARE(f.port->linesAtEnd, QStringLiteral("DR"));
}

void TstOnAir::guardEventsAreTold_data() {
    QTest::addColumn<platform::GuardEvent>("event");
    QTest::addColumn<bool>("told");
    QTest::addColumn<bool>("holdEnds");
    QTest::newRow("replaced: nothing to tell") << platform::GuardEvent::Restarted << false << false;
    QTest::newRow("not replaced") << platform::GuardEvent::Unprotected << true << false;
    QTest::newRow("not started") << platform::GuardEvent::NotStarted << true << false;
    QTest::newRow("key put up while stopped")
        << platform::GuardEvent::ReleasedWhileStopped << true << true;
}

// What the guard reports reaches the operator: a guard that could not be started or replaced,
// and a key put up while the program was stopped, which also ends the TUNE hold so that its caption
// is true.
void TstOnAir::guardEventsAreTold() {
    QFETCH(platform::GuardEvent, event);
    QFETCH(bool, told);
    QFETCH(bool, holdEnds);
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("RTS"));
    auto w = f.makeWindow();
    parts(w).Button31()->Click();
    QCOMPARE(parts(w).Button31()->text(), QStringLiteral("TUNING"));
    f.dialogs.shown.clear();
    QVERIFY(f.port->guardReport);
    f.port->guardReport(event);
    QCOMPARE(f.dialogs.shown.size(), told ? 1 : 0);
    QCOMPARE(parts(w).Button31()->text(),
             holdEnds ? QStringLiteral("TUNE") : QStringLiteral("TUNING"));
    QCOMPARE(f.port->lastLevel(Call::RTS), holdEnds ? 1 : 0);
}

void TstOnAir::portChangeEndsHold_data() {
    QTest::addColumn<QString>("keyingLine");
    QTest::addColumn<bool>("newPortOpens");
    QTest::newRow("DTR hold, new port opens") << "DTR" << true;
    QTest::newRow("RTS hold, new port opens") << "RTS" << true;
    QTest::newRow("DTR hold, new port cannot be opened") << "DTR" << false;
    QTest::newRow("RTS hold, new port cannot be opened") << "RTS" << false;
}

// A port chosen in the setup dialog during a TUNE hold: the old port is left at key up before it
// is closed, and the hold and its caption end.
void TstOnAir::portChangeEndsHold() {
    QFETCH(QString, keyingLine);
    QFETCH(bool, newPortOpens);
    OperatorFixture f;
    f.storeKeyingLine(keyingLine);
    auto w = f.makeWindow();
    parts(w).Button31()->Click();
    QCOMPARE(parts(w).Button31()->text(), QStringLiteral("TUNING"));
    f.port->clear();
    f.port->failOpen = !newPortOpens;
    whenBoxOpens(w.get(), [](QWidget* box) {
        auto* dialog = dynamic_cast<platform::SerialSetupDialog*>(box);
        QVERIFY(dialog);
        dialog->portField()->setText(QStringLiteral("COM2"));
        dialog->buttons()->button(QDialogButtonBox::Ok)->click();
    });
    parts(w).Configure2Click();
    const Call line = keyingLine == QLatin1String("DTR") ? Call::DTR : Call::RTS;
    QVERIFY(f.port->events.size() >= 3);
    QCOMPARE(f.port->events.at(0).call, line);
    QCOMPARE(f.port->events.at(0).level, true);
    QCOMPARE(f.port->events.at(1).call, Call::Close);
    QCOMPARE(f.port->events.at(2).call, Call::Open);
    QCOMPARE(f.port->events.at(2).port, QStringLiteral("COM2"));
    if (newPortOpens)
        QCOMPARE(f.port->lastLevel(line), 1);
    QCOMPARE(parts(w).Tuning(), false);
    QCOMPARE(parts(w).Button31()->text(), QStringLiteral("TUNE"));
    // A port that did not open is told: keying on it would do nothing.
    QCOMPARE(f.dialogs.texts(platform::RecordingDialogPresenter::Kind::PlainMessage).size(),
             newPortOpens ? 0 : 1);
    // The next press holds again, on the new port.
    f.port->clear();
    parts(w).Button31()->Click();
    QCOMPARE(parts(w).Button31()->text(), QStringLiteral("TUNING"));
    QCOMPARE(f.port->lastLevel(line), newPortOpens ? 0 : -1);
}

using WindowAction = std::function<void(TcwFm&)>;
Q_DECLARE_METATYPE(WindowAction)

void TstOnAir::closeDuringKeyingStopsAfterTheCharacter_data() {
    QTest::addColumn<WindowAction>("start");
    QTest::addColumn<QString>("keyedFirst"); // the characters keyed before the close
    QTest::addColumn<WindowAction>("end");
    QTest::addColumn<QString>("atEnd"); // line calls of the end itself
    const WindowAction typeAhead = [](TcwFm& w) {
        parts(w).Memo3()->setText(QStringLiteral("EE TEST"));
        parts(w).Button15Click();
    };
    const WindowAction calibration = [](TcwFm& w) { parts(w).Calibrate2Click(); };
    const WindowAction closeButton = [](TcwFm& w) { w.close(); };
    const WindowAction exitCommand = [](TcwFm& w) { parts(w).Exit1()->trigger(); };
    const WindowAction signal = [](TcwFm& w) { w.endOnRequest(); };
    // The type-ahead send starts with a space; the calibration with Set Up twice, then "PARIS".
    QTest::newRow("close button during a send") << typeAhead << " E" << closeButton << "";
    QTest::newRow("Exit during a send") << typeAhead << " E" << exitCommand << "";
    QTest::newRow("signal during a send") << typeAhead << " E" << signal << " R1";
    QTest::newRow("close button during a calibration") << calibration << "PA" << closeButton << "";
    QTest::newRow("signal during a calibration") << calibration << "PA" << signal << " R1";
}

// The window closes between two characters of a send or a calibration run: nothing is keyed
// after the character in progress, and the line rests at key up.
void TstOnAir::closeDuringKeyingStopsAfterTheCharacter() {
    QFETCH(WindowAction, start);
    QFETCH(QString, keyedFirst);
    QFETCH(WindowAction, end);
    QFETCH(QString, atEnd);
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("RTS"));
    settings::writeLines(f.path(QStringLiteral("TYLOcw.cfg")),
                         {"", "", "", "", "", "", "", "", "", "", "", "", "AB1CD", "20", "400"});
    auto w = f.makeWindow();
    f.port->clear();
    // Between the second and the third character, as a click queued in the meantime would.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (parts(w).memo1()->text().size() < 2)
            return;
        closer.stop();
        end(*w);
    });
    closer.start(0);
    start(*w);
    QVERIFY(!closer.isActive());
    QVERIFY(w->ended());
    QString expected = expectedCalls(keyedFirst, 'R');
    if (keyedFirst == QLatin1String("PA"))
        expected.prepend(QStringLiteral("R1 R1 ")); // Set Up before each test run
    QCOMPARE(f.port->lineCalls(), expected + atEnd);
    QCOMPARE(readAll(f.path("TYLOcwport.cfg")), QByteArray("one\r\none\r\nRTS\r\n"));
}

QTEST_MAIN(TstOnAir)
#include "tst_on_air.moc"
