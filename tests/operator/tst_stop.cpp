// Stop Sending: Escape (from either window), the menu item and the toolbar's Stop end what is
// being keyed after the character under way (after the element under way when the stop comes
// inside a character), the sends waiting, a calibration, the network's text and TUNE; both lines
// rest. The operator's sends go out one at a time, and each says its start and end.

#include "keyer/element_table.h"
#include "operator_fixture.h"
#include "platform/widgets/accessibility.h"

#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

using Call = platform::RecordingBackend::Call;

namespace {

// Everything said to the screen reader while it lives.
struct SaidLog {
    QStringList said;
    SaidLog() {
        platform::watchSaid([this](const QString& text) { said << text; });
    }
    ~SaidLog() { platform::watchSaid(nullptr); }
};

// The line calls of `text` up to and including the character that holds call number `call`
// (from 1): what is keyed when a stop ends the send after that character.
QString callsThroughCharacterOfCall(const QString& text, int call, char line) {
    int calls = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        calls += static_cast<int>(
            keyer::elementString(static_cast<unsigned char>(text.at(i).toLatin1())).size());
        if (calls >= call)
            return expectedCalls(text.left(i + 1), line);
    }
    return expectedCalls(text, line);
}

void postKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, modifiers));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, modifiers));
}

// What stops: Escape in the keyboard line, the menu item, the toolbar button.
enum class StopBy { Escape, Menu, Toolbar };

void postStop(TcwFm& w, StopBy by) {
    switch (by) {
    case StopBy::Escape:
        postKey(parts(w).memo1(), Qt::Key_Escape);
        break;
    case StopBy::Menu:
        QMetaObject::invokeMethod(
            &w, [&w] { parts(w).StopSending1()->trigger(); }, Qt::QueuedConnection);
        break;
    case StopBy::Toolbar:
        QMetaObject::invokeMethod(
            &w, [&w] { parts(w).StopButton()->Click(); }, Qt::QueuedConnection);
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(StopBy)

class TstStop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("QT_QPA_PLATFORM", "offscreen"); }
    void stopsASend_data();
    void stopsASend();
    void stopInsideACharacterEndsAfterTheElement();
    void stopsNestedSendsAndWaitingOnes();
    void stopsACalibrationAndKeepsTheFactor();
    void stopsTune();
    void stopsNetworkText();
    void nothingToStop();
    void escapeClosesItsOwnWindowAndLeavesTheSend_data();
    void escapeClosesItsOwnWindowAndLeavesTheSend();
    void guardReleaseDropsTheWaitingSends();
    void keyboardLineChangesHeldBackWhileASendKeys();
    void sendsSayStartAndEnd();
    void sendsWaitInOrder();
};

void TstStop::stopsASend_data() {
    QTest::addColumn<QString>("command"); // the button clicked
    QTest::addColumn<QString>("text");    // what the send keys whole
    QTest::addColumn<StopBy>("by");
    QTest::addColumn<QString>("said");
    QTest::newRow("message 1 by Escape") << "Button11"
                                         << " DE QZ5XUV " << StopBy::Escape << "Stopped: message 1";
    QTest::newRow("message 2 by the menu")
        << "Button13"
        << " RIG IS TS2000 WITH 100 W TO 3 EL YAGI " << StopBy::Menu << "Stopped: message 2";
    QTest::newRow("message 7 by the toolbar")
        << "Button24"
        << " MESSAGE 7 " << StopBy::Toolbar << "Stopped: message 7";
    QTest::newRow("serial number by Escape")
        << "Button27"
        << " TU NR 1 NR 1 " << StopBy::Escape << "Stopped: serial number";
    QTest::newRow("type-ahead by Escape")
        << "Button15"
        << " CQ CQ DE QZ5XUV " << StopBy::Escape << "Stopped: type-ahead";
    QTest::newRow("call sign by Escape") << "Button29"
                                         << " QZ5XUV " << StopBy::Escape << "Stopped: call sign";
}

void TstStop::stopsASend() {
    QFETCH(QString, command);
    QFETCH(QString, text);
    QFETCH(StopBy, by);
    QFETCH(QString, said);
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    f.showActive(*w);
    parts(w).Memo3()->setText(QStringLiteral("CQ CQ DE QZ5XUV"));
    parts(w).Edit6()->setText(QStringLiteral("QZ5XUV"));
    SaidLog log;
    // The stop is asked for during the fourth line call: during the second character.
    constexpr int kStopAt = 12;
    int calls = 0;
    f.port->afterCall = [&](const platform::RecordingBackend::Event&) {
        if (++calls == kStopAt)
            postStop(*w, by);
    };
    const QHash<QString, platform::Button*> buttons = {
        {QStringLiteral("Button11"), parts(w).Button11()},
        {QStringLiteral("Button13"), parts(w).Button13()},
        {QStringLiteral("Button24"), parts(w).Button24()},
        {QStringLiteral("Button27"), parts(w).Button27()},
        {QStringLiteral("Button15"), parts(w).Button15()},
        {QStringLiteral("Button29"), parts(w).Button29()},
    };
    platform::Button* button = buttons.value(command);
    QVERIFY(button);
    button->Click();
    QCOMPARE(f.port->lineCalls(), callsThroughCharacterOfCall(text, kStopAt, 'D'));
    QCOMPARE(f.port->lastLevel(Call::DTR), 1); // key up
    QVERIFY2(log.said.contains(said), qPrintable(log.said.join(QLatin1Char('|'))));
    QVERIFY(!log.said.join(QLatin1Char('|')).contains(QStringLiteral(" sent")));
    if (command == QLatin1String("Button27")) // a stopped exchange is not counted
        QCOMPARE(parts(w).SpinEdit4()->text(), QStringLiteral("0"));
    // Keying goes on as before: the next send keys whole.
    f.port->afterCall = nullptr;
    f.port->clear();
    button->Click();
    QCOMPARE(f.port->lineCalls(), expectedCalls(text, 'D'));
}

void TstStop::stopInsideACharacterEndsAfterTheElement() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("RTS"));
    auto w = f.makeWindow();
    f.showActive(*w);
    parts(w).Edit2()->setText(QStringLiteral("0")); // " 0 ": five dashes after the space
    int calls = 0;
    f.port->afterCall = [&](const platform::RecordingBackend::Event&) {
        if (++calls == 8 + 5) // the second dash of "0" goes down
            parts(w).StopSending1Click();
    };
    parts(w).Button11()->Click();
    // The space, then "0" as far as the unit under way (a dash, its gap, the first unit of the
    // second dash), then key up: as a logger's abort stops.
    QCOMPARE(f.port->lineCalls(),
             expectedCalls(QStringLiteral(" "), 'R') + QStringLiteral(" R0 R0 R0 R1 R0 R1"));
    QCOMPARE(f.port->lastLevel(Call::RTS), 1);
}

void TstStop::stopsNestedSendsAndWaitingOnes() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    f.showActive(*w);
    parts(w).Memo3()->setText(QStringLiteral("TEST"));
    SaidLog log;
    int calls = 0;
    f.port->afterCall = [&](const platform::RecordingBackend::Event&) {
        ++calls;
        if (calls == 9) { // message 1's "D": F2 and the type-ahead wait behind it
            postKey(parts(w).memo1(), Qt::Key_F2);
            QMetaObject::invokeMethod(
                w.get(), [&] { parts(w).Button15()->Click(); }, Qt::QueuedConnection);
        }
        if (calls == 20) // letters typed meanwhile key between two characters
            QMetaObject::invokeMethod(
                w.get(), [&] { QTest::keyClicks(parts(w).memo1(), QStringLiteral("e")); },
                Qt::QueuedConnection);
        if (calls == 30)
            postStop(*w, StopBy::Escape);
    };
    parts(w).Button11()->Click();
    QCoreApplication::processEvents();
    // " D" of message 1, the typed E, then "E " as far as the character holding call 30: nothing
    // of message 2 or the type-ahead.
    const QString keyed = f.port->lineCalls();
    QVERIFY(!keyed.contains(expectedCalls(QStringLiteral("RIG"), 'D')));
    QVERIFY(f.port->lineCalls().startsWith(expectedCalls(QStringLiteral(" D"), 'D')));
    QCOMPARE(f.port->lastLevel(Call::DTR), 1);
    QVERIFY2(
        log.said.contains(QStringLiteral("Stopped: message 1; waiting: message 2, type-ahead")),
        qPrintable(log.said.join(QLatin1Char('|'))));
    QCOMPARE(parts(w).sendQueue().waiting(), 0);
    // Nothing comes after: no waiting send starts later.
    f.port->clear();
    QCoreApplication::processEvents();
    QCOMPARE(f.port->lineCalls(), QString());
}

void TstStop::stopsACalibrationAndKeepsTheFactor() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("RTS"));
    auto w = f.makeWindow();
    f.showActive(*w);
    parts(w).SpinEdit2()->setValue(455);
    parts(w).init_CW();
    SaidLog log;
    int calls = 0;
    f.port->afterCall = [&](const platform::RecordingBackend::Event&) {
        if (++calls == 40) // in the first test run
            postKey(parts(w).memo1(), Qt::Key_Escape);
    };
    QTest::keyClick(parts(w).memo1(), Qt::Key_C, Qt::ControlModifier);
    QVERIFY(!parts(w).calibrating());
    QCOMPARE(parts(w).SpinEdit2()->value(), 455);
    QCOMPARE(parts(w).speed().Unit_Count, 455 / 20);
    QCOMPARE(f.port->lastLevel(Call::RTS), 1);
    QVERIFY(!f.port->lineCalls().contains(expectedCalls(QStringLiteral("PARIS PARIS"), 'R')));
    QVERIFY2(log.said.contains(QStringLiteral("Stopped: the calibration")),
             qPrintable(log.said.join(QLatin1Char('|'))));
    QVERIFY(log.said.first().startsWith(QStringLiteral("Calibrating: the transmitter is keyed")));
    QVERIFY(!log.said.join(QLatin1Char('|')).contains(QStringLiteral("Calibration ended")));
}

void TstStop::stopsTune() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    f.showActive(*w);
    SaidLog log;
    parts(w).Button31()->Click();
    QCOMPARE(f.port->lastLevel(Call::DTR), 0); // held down
    QTest::keyClick(parts(w).memo1(), Qt::Key_Escape);
    QCOMPARE(f.port->lastLevel(Call::DTR), 1);
    QCOMPARE(parts(w).Tuning(), false);
    QCOMPARE(parts(w).Button31()->text(), QStringLiteral("TUNE"));
    QCOMPARE(log.said, QStringList{QStringLiteral("Stopped: TUNE")});
}

void TstStop::stopsNetworkText() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("RTS"));
    QUdpSocket probe;
    QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
    const quint16 port = probe.localPort();
    probe.close();
    QFile ini(f.path(QStringLiteral("dadUzada.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[NetworkKeying]\r\nEnabled=1\r\nPort=" + QByteArray::number(port) + "\r\n");
    ini.close();
    auto w = f.makeWindow();
    f.showActive(*w);
    SaidLog log;
    QUdpSocket client;
    int calls = 0;
    f.port->afterCall = [&](const platform::RecordingBackend::Event&) {
        if (++calls == 12)
            postStop(*w, StopBy::Escape);
    };
    QCOMPARE(client.writeDatagram("TEST TEST TEST", QHostAddress::LocalHost, port), 14);
    QTRY_VERIFY(log.said.contains(QStringLiteral("Stopped: logger text")));
    QCOMPARE(log.said.first(), QStringLiteral("Sending logger text"));
    QVERIFY(!log.said.contains(QStringLiteral("Logger text sent")));
    QCOMPARE(parts(w).networkKeyer()->queuedBytes(), 0u);
    QCOMPARE(f.port->lineCalls(), callsThroughCharacterOfCall(QStringLiteral("TEST"), 12, 'R'));
    QCOMPARE(f.port->lastLevel(Call::RTS), 1);
}

void TstStop::nothingToStop() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    f.showActive(*w);
    SaidLog log;
    QTest::keyClick(parts(w).memo1(), Qt::Key_Escape);
    QCOMPARE(log.said, QStringList{QStringLiteral("Nothing to stop")});
    QCOMPARE(f.port->lineCalls(), QString()); // Escape keys nothing
    QCOMPARE(parts(w).memo1()->text(), QString());
}

void TstStop::escapeClosesItsOwnWindowAndLeavesTheSend_data() {
    QTest::addColumn<bool>("menu"); // a menu, else a dialog
    QTest::newRow("a dialog") << false;
    QTest::newRow("a menu") << true;
}

void TstStop::escapeClosesItsOwnWindowAndLeavesTheSend() {
    QFETCH(bool, menu);
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    f.showActive(*w);
    QMenu* file = w->menuBar()->actions().first()->menu();
    bool closedByEscape = false;
    int calls = 0;
    f.port->afterCall = [&](const platform::RecordingBackend::Event&) {
        if (++calls != 9)
            return;
        // Opened between two characters: Escape closes it, and the send goes on.
        QMetaObject::invokeMethod(
            w.get(),
            [&] {
                if (menu) {
                    file->popup(QPoint(0, 0));
                    const bool wasOpen = file->isVisible();
                    QTest::keyClick(file, Qt::Key_Escape);
                    closedByEscape = wasOpen && !file->isVisible();
                    return;
                }
                QDialog dialog(w.get());
                QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
                closedByEscape = dialog.exec() == QDialog::Rejected;
            },
            Qt::QueuedConnection);
    };
    parts(w).Button11()->Click();
    QVERIFY(closedByEscape);
    QCOMPARE(f.port->lineCalls(), expectedCalls(QStringLiteral(" DE QZ5XUV "), 'D'));
}

void TstStop::guardReleaseDropsTheWaitingSends() {
    // The guard put the key up while the program was stopped: the send in progress ends, and
    // the one waiting behind it does not start either.
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    f.showActive(*w);
    int calls = 0;
    f.port->afterCall = [&](const platform::RecordingBackend::Event&) {
        ++calls;
        if (calls == 9)
            postKey(parts(w).memo1(), Qt::Key_F2);
        if (calls == 20)
            QMetaObject::invokeMethod(
                w.get(), [&] { f.port->guardReport(platform::GuardEvent::ReleasedWhileStopped); },
                Qt::QueuedConnection);
    };
    parts(w).Button11()->Click();
    QCoreApplication::processEvents();
    QCOMPARE(f.port->lineCalls().left(expectedCalls(QStringLiteral(" D"), 'D').size()),
             expectedCalls(QStringLiteral(" D"), 'D'));
    QVERIFY(!f.port->lineCalls().contains(expectedCalls(QStringLiteral("RIG"), 'D')));
    QCOMPARE(parts(w).sendQueue().waiting(), 0);
    QCOMPARE(f.port->lastLevel(Call::DTR), 1);
}

void TstStop::keyboardLineChangesHeldBackWhileASendKeys() {
    // The screen reader is not told of the keyboard line's and the current character's change at
    // each character of a send (the send's start and end are said instead); other controls, and
    // the keyboard line while nothing is sent, are told as before.
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    f.showActive(*w);
    QObject* line = parts(w).memo1();
    QObject* box = parts(w).Edit1();
    QObject* speed = parts(w).SpinEdit1();
    QVERIFY(!parts(w).holdsBackUpdateOf(line));
    QList<bool> during; // line, its viewport, box, speed
    int calls = 0;
    f.port->afterCall = [&](const platform::RecordingBackend::Event&) {
        if (++calls == 9)
            during = {parts(w).holdsBackUpdateOf(line),
                      parts(w).holdsBackUpdateOf(parts(w).memo1()->viewport()),
                      parts(w).holdsBackUpdateOf(box), parts(w).holdsBackUpdateOf(speed)};
    };
    parts(w).Button11()->Click();
    QCOMPARE(during, (QList<bool>{true, true, true, false}));
    QVERIFY(!parts(w).holdsBackUpdateOf(line));
    QVERIFY(!parts(w).holdsBackUpdateOf(box));
}

void TstStop::sendsSayStartAndEnd() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    f.showActive(*w);
    SaidLog log;
    parts(w).Edit2()->setText(QStringLiteral("E"));
    parts(w).Edit3()->setText(QStringLiteral("T"));
    int calls = 0;
    f.port->afterCall = [&](const platform::RecordingBackend::Event&) {
        if (++calls == 3)
            postKey(parts(w).memo1(), Qt::Key_F2);
    };
    QTest::keyClick(parts(w).memo1(), Qt::Key_F1);
    QCOMPARE(log.said, (QStringList{"Sending message 1", "Message 2 waits for the send before it",
                                    "Message 1 sent", "Sending message 2", "Message 2 sent"}));
}

void TstStop::sendsWaitInOrder() {
    // Pressed during a send, each command waits its turn, in the order pressed; each reads its
    // text when it starts.
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    f.showActive(*w);
    parts(w).Edit2()->setText(QStringLiteral("A"));
    parts(w).Edit6()->setText(QStringLiteral("B"));
    int calls = 0;
    f.port->afterCall = [&](const platform::RecordingBackend::Event&) {
        if (++calls != 9)
            return;
        postKey(parts(w).memo1(), Qt::Key_F7);
        postKey(parts(w).memo1(), Qt::Key_F6);
        QMetaObject::invokeMethod(
            w.get(),
            [&] {
                parts(w).Button27()->Click();
                parts(w).Edit6()->setText(QStringLiteral("K")); // read when F6 starts
            },
            Qt::QueuedConnection);
    };
    parts(w).Button11()->Click();
    QCOMPARE(f.port->lineCalls(),
             expectedCalls(QStringLiteral(" A  MESSAGE 7  K  TU NR 1 NR 1 "), 'D'));
    QCOMPARE(parts(w).SpinEdit4()->text(), QStringLiteral("1"));
}

QTEST_MAIN(TstStop)
#include "tst_stop.moc"
