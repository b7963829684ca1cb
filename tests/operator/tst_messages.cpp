/*
 * Drives the operator window through clicks, key events and direct calls, and compares the line
 * calls recorded by the fixture's port with those expected for the text. In that record D and R
 * stand for the DTR and RTS lines, 0 is key down and 1 is key up. Each test builds its own fixture
 * and window, storing a keying line first where it needs one. A send handles pending events
 * between its characters, so a test that wants something to happen during a send queues it first
 * and then clicks; the click returns when the sending is done.
 */
#include "box_closer.h"
#include "file_bytes.h"
#include "operator_fixture.h"
#include "platform/widgets/serial_setup_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

#include <functional>

// Stored-message sending, the serial number and the TUNE hold of the operator window.
class TstMessages : public QObject {
    Q_OBJECT
private slots:
    // Qt Test takes a slot whose name ends in _data as the table for the slot named without that
    // ending, and runs that slot once per row. The two names of a pair have to be changed
    // together.
    void messageCommands_data();
    void messageCommands();
    void message4ReadsMemoryDAtEachSend();
    void message7ShowsOneCharacterAtMost();
    void messages8And9DoNothing();
    void functionKeys_data();
    void functionKeys();
    void shortCutsMenu();
    void messageControlsTakePartInTabMoves();
    void serialNumber_data();
    void serialNumber();

    // Commands run between two characters of a send.
    void f2DuringMessage1();
    void serialInsideSerial();
    void counterTypedDuringSerial();
    void sourceEditedDuringItsSend_data();
    void sourceEditedDuringItsSend();

    // TUNE
    void tunePresses_data();
    void tunePresses();
    void tuneOnRtsUnderHardwareFlowControl();
    void storedFlowControlIsTheOperators_data();
    void storedFlowControlIsTheOperators();
    void setupDialogShowsTheOperatorsFlowControl_data();
    void setupDialogShowsTheOperatorsFlowControl();
    void characterKeyedDuringHold();
    void tunePressedDuringSend();
    void exitReleasesDtr_data();
    void exitReleasesDtr();
    void keyingLineChangedDuringHold_data();
    void keyingLineChangedDuringHold();
};

namespace {

// The button of a message command, by its start caption, and the box it sends.
struct Command {
    // Both pointers lead into one window, so a Command is of use only while that window lives.
    platform::Button* button = nullptr;
    platform::Edit* source = nullptr; // none for Message 4 and Message 7
};

// Looks the name up in a table built from the widgets of the given window, since each test has a
// window of its own. S shares its box with Message 6, and Serial# shares its box with Message 5. A
// name not in the table gives a Command with two null pointers, so the name of a new data row has
// to be listed here first.
Command command(TcwFm& w, const QString& name) {
    const QHash<QString, Command> commands = {
        {QStringLiteral("Message 1"), {parts(w).Button11(), parts(w).Edit2()}},
        {QStringLiteral("Message 2"), {parts(w).Button13(), parts(w).Edit3()}},
        {QStringLiteral("Message 3"), {parts(w).Button14(), parts(w).Edit4()}},
        {QStringLiteral("Message 4"), {parts(w).Button21(), nullptr}},
        {QStringLiteral("Message 5"), {parts(w).Button22(), parts(w).Edit5()}},
        {QStringLiteral("Message 6"), {parts(w).Button23(), parts(w).Edit6()}},
        {QStringLiteral("Message 7"), {parts(w).Button24(), nullptr}},
        {QStringLiteral("S"), {parts(w).Button29(), parts(w).Edit6()}},
        {QStringLiteral("Serial#"), {parts(w).Button27(), parts(w).Edit5()}},
    };
    return commands.value(name);
}

// Puts `text` in the command's source: its box, the memory D field or the caption of Message 7.
void setSource(TcwFm& w, const QString& name, const QString& text, QString& memoryD) {
    // A null source marks the two commands without a box. For Message 4 the text goes to memoryD,
    // which takes effect only if the test has connected that string through memoryDText(); what is
    // left is Message 7, whose text is the caption of its own button.
    const Command c = command(w, name);
    if (c.source)
        c.source->setText(text);
    else if (name == QLatin1String("Message 4"))
        memoryD = text;
    else
        c.button->setText(text);
}

// A key press and release queued for `target`, as the window system would deliver them.
void postKey(QWidget* target, Qt::Key key) {
    // The events are made with new because the queue takes them over and deletes them after
    // delivery.
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

// Runs `action` from the event queue: the next pending-event pass (that of a send) runs it.
void postAction(QObject* context, std::function<void()> action) {
    // A queued call waits in the event queue even when posted from the same thread, so the action
    // cannot run before the send started after it handles events. Whatever the action captures by
    // reference must live until then; the tests keep such locals in scope across the click. If the
    // context object is destroyed first, the call is dropped.
    QMetaObject::invokeMethod(context, std::move(action), Qt::QueuedConnection);
}

const QString kMessage1 = QStringLiteral("DE QZ5XUV");
// Has to equal the text the window starts with in the box of Message 2: f2DuringMessage1 sends
// that box without setting it and builds the expected calls from this constant.
const QString kMessage2 = QStringLiteral("RIG IS TS2000 WITH 100 W TO 3 EL YAGI");

} // namespace

// --- message commands ---------------------------------------------------------------------------

void TstMessages::messageCommands_data() {
    // The sent column keeps the case of the source, because the test turns it into capitals
    // itself; lineAtEnd is compared exactly. For the source "tu" the port must show the calls of "
    // TU " while the keyboard line still reads " tu ".
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("lineAtEnd");
    QTest::newRow("Message 1") << "Message 1" << kMessage1 << " DE QZ5XUV "
                               << " DE QZ5XUV ";
    QTest::newRow("Message 2") << "Message 2"
                               << "QRL?"
                               << " QRL? "
                               << " QRL? ";
    QTest::newRow("Message 3") << "Message 3"
                               << "NAME IS ORLAN"
                               << " NAME IS ORLAN "
                               << " NAME IS ORLAN ";
    QTest::newRow("Message 4: memory D") << "Message 4"
                                         << "CQ TEST"
                                         << " CQ TEST "
                                         << " CQ TEST ";
    // This command leaves the % signs in the keyboard line as they are. Serial# sends the same box
    // with the number in their place.
    QTest::newRow("Message 5: % keyed as a space") << "Message 5"
                                                   << "TU NR % NR %"
                                                   << " TU NR % NR % "
                                                   << " TU NR % NR % ";
    QTest::newRow("Message 5: lower case keyed as capitals") << "Message 5"
                                                             << "tu"
                                                             << " tu "
                                                             << " tu ";
    QTest::newRow("Message 6") << "Message 6"
                               << "QZ5XUV"
                               << " QZ5XUV "
                               << " QZ5XUV ";
    QTest::newRow("S: the same as Message 6") << "S"
                                              << "QZ5XUV"
                                              << " QZ5XUV "
                                              << " QZ5XUV ";
    // The only row whose line ends empty: this command clears the keyboard line as it goes, as
    // message7ShowsOneCharacterAtMost checks in detail.
    QTest::newRow("Message 7: its caption") << "Message 7"
                                            << "QZ5XUV"
                                            << " QZ5XUV "
                                            << "";
    // The space before and the space after are added to an empty text as well, so the send is two
    // characters long and not skipped.
    QTest::newRow("empty box: two spaces") << "Message 1"
                                           << ""
                                           << "  "
                                           << "  ";
    QTest::newRow("empty memory D") << "Message 4"
                                    << ""
                                    << "  "
                                    << "  ";
}

// Runs one row through the whole path: the text is put in its source, the button is clicked, and
// the calls on the line, the keyboard line, the serial counter and the error boxes are checked
// afterwards. The checks can follow the click directly because the send is complete when the click
// returns.
void TstMessages::messageCommands() {
    QFETCH(QString, name);
    QFETCH(QString, source);
    QFETCH(QString, sent);
    QFETCH(QString, lineAtEnd);
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    QString memoryD;
    // The window asks this function for the memory D text. The lambda refers to the local string,
    // so what setSource writes into it afterwards is what the send reads.
    parts(w).memoryDText() = [&memoryD] { return memoryD; };
    setSource(*w, name, source, memoryD);
    // The typed letters are keyed on the line too, which is why the record is cleared after them
    // and not before.
    QTest::keyClicks(parts(w).memo1(), QStringLiteral("OLD")); // the send clears the line first
    f.port->clear();
    QTest::mouseClick(command(*w, name).button, Qt::LeftButton);
    // Each character once, in order, keyed as a capital by the keyboard line's echo.
    QCOMPARE(f.port->lineCalls(), expectedCalls(sent.toUpper(), 'D'));
    QCOMPARE(parts(w).memo1()->text(), lineAtEnd);
    QCOMPARE(parts(w).SpinEdit4()->text(), QStringLiteral("0")); // only Serial# counts
    // An empty list means that no error box was shown at any time in the test, the start of the
    // window included.
    QCOMPARE(f.dialogs.texts(platform::RecordingDialogPresenter::Kind::Error), QStringList());
}

// Changes the string behind the function between two clicks without connecting it again. The
// second click must give " B " and not " A ", which fails if the text is fetched once and kept.
void TstMessages::message4ReadsMemoryDAtEachSend() {
    OperatorFixture f;
    auto w = f.makeWindow();
    parts(w).Button21()->Click(); // not bound to a memory window: an empty text
    QCOMPARE(parts(w).memo1()->text(), QStringLiteral("  "));
    QString memoryD = QStringLiteral("A");
    parts(w).memoryDText() = [&memoryD] { return memoryD; };
    parts(w).Button21()->Click();
    QCOMPARE(parts(w).memo1()->text(), QStringLiteral(" A "));
    memoryD = QStringLiteral("B");
    parts(w).Button21()->Click();
    QCOMPARE(parts(w).memo1()->text(), QStringLiteral(" B "));
}

// Watches each change of the keyboard line during the send. The line may hold one character at a
// time, so the longest text seen is 1 long, and the pieces put together give the whole text with
// its two spaces.
void TstMessages::message7ShowsOneCharacterAtMost() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    parts(w).Button24()->setText(QStringLiteral("QZ5XUV"));
    qsizetype longest = 0;
    QString shown;
    // Assigning onChange replaces the handler that was there, so the lambda has to call
    // memo1Change() itself; without that call the characters would not be keyed and the comparison
    // of the line calls would fail. Changes that empty the line add nothing to shown.
    parts(w).memo1()->onChange = [&] {
        longest = std::max(longest, parts(w).memo1()->text().size());
        shown += parts(w).memo1()->text();
        parts(w).memo1Change();
    };
    f.port->clear();
    parts(w).Button24()->Click();
    QCOMPARE(longest, qsizetype(1));
    QCOMPARE(shown, QStringLiteral(" QZ5XUV "));
    QCOMPARE(parts(w).memo1()->text(), QString());
    QCOMPARE(f.port->lineCalls(), expectedCalls(QStringLiteral(" QZ5XUV "), 'D'));
}

void TstMessages::messages8And9DoNothing() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    // Gives the line a text that a send would clear, so that an unchanged "CQ" tells doing nothing
    // from sending nothing. The record is cleared after it, as this change may be keyed.
    parts(w).memo1()->setText(QStringLiteral("CQ"));
    f.port->clear();
    QTest::mouseClick(parts(w).Button25(), Qt::LeftButton);
    QTest::mouseClick(parts(w).Button26(), Qt::LeftButton);
    QCOMPARE(f.port->lineCalls(), QString());
    QCOMPARE(parts(w).memo1()->text(), QStringLiteral("CQ"));
}

// The texts for F1, F2, F3 and F5 are those the window starts with; the test sets only memory D
// for F4 and the box for F6. The sent column goes to the comparison as it stands, so it is written
// in capitals, also for F7, which sends the unchanged caption of its button.
void TstMessages::functionKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("lineAtEnd");
    QTest::newRow("F1") << int(Qt::Key_F1) << " DE QZ5XUV "
                        << " DE QZ5XUV ";
    QTest::newRow("F2") << int(Qt::Key_F2) << " RIG IS TS2000 WITH 100 W TO 3 EL YAGI "
                        << " RIG IS TS2000 WITH 100 W TO 3 EL YAGI ";
    QTest::newRow("F3") << int(Qt::Key_F3) << " NAME IS ORLAN ES QTH IS NR DALLAS "
                        << " NAME IS ORLAN ES QTH IS NR DALLAS ";
    QTest::newRow("F4") << int(Qt::Key_F4) << " MEMD "
                        << " MEMD ";
    QTest::newRow("F5") << int(Qt::Key_F5) << " TU NR % NR % "
                        << " TU NR % NR % ";
    QTest::newRow("F6") << int(Qt::Key_F6) << " K1ABC "
                        << " K1ABC ";
    QTest::newRow("F7") << int(Qt::Key_F7) << " MESSAGE 7 "
                        << "";
}

void TstMessages::functionKeys() {
    QFETCH(int, key);
    QFETCH(QString, sent);
    QFETCH(QString, lineAtEnd);
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    parts(w).memoryDText() = [] { return QStringLiteral("MEMD"); };
    parts(w).Edit6()->setText(QStringLiteral("K1ABC"));
    // The window has to be shown and active before the key is pressed, since Qt matches shortcuts
    // against the active window.
    f.showActive(*w);
    QTest::keyClick(parts(w).memo1(), Qt::Key(key));
    QCOMPARE(f.port->lineCalls(), expectedCalls(sent, 'D'));
    QCOMPARE(parts(w).memo1()->text(), lineAtEnd);
}

void TstMessages::shortCutsMenu() {
    OperatorFixture f;
    auto w = f.makeWindow();
    QMenu* shortCuts = nullptr;
    // The menu is found by its caption, so a renamed menu leaves the pointer null and the check
    // after the loop stops the test before it is used.
    for (QAction* a : w->menuBar()->actions())
        if (a->text() == QLatin1String("Short-Cuts"))
            shortCuts = a->menu();
    QVERIFY(shortCuts);
    // Each entry becomes one string of caption and shortcut, and a separator becomes "-", so a
    // single comparison covers captions, keys, grouping and order.
    QStringList items;
    for (QAction* a : shortCuts->actions())
        items << (a->isSeparator() ? QStringLiteral("-")
                                   : a->text() + QLatin1Char(' ') + a->shortcut().toString());
    // Compares the first eleven entries, separators counted. Entries added after Calibrate do not
    // disturb the test, but one put in before it does, and a shorter menu fails too.
    QCOMPARE(items.mid(0, 11),
             (QStringList{"Stop Sending Esc", "-", "Send Msg #1 F1", "Send Msg #2 F2",
                          "Send Msg #3 F3", "Send Msg #4 F4", "Send Msg #5 F5", "Send Msg #6 F6",
                          "Send Callsign F7", "-", "Calibrate Ctrl+C"}));
    // With the application context these shortcuts work from any window of the program; the
    // default context would tie them to the window that owns the action.
    for (QAction* a : {parts(w).StopSending1(), parts(w).SendMsg11(), parts(w).SendMsg21(),
                       parts(w).SendMsg31(), parts(w).SendMsg41(), parts(w).SendMsg51(),
                       parts(w).SendMsg61(), parts(w).SendCallsign1()})
        QCOMPARE(a->shortcutContext(), Qt::ApplicationShortcut);
}

// Every box and button of the message rows is reached by Tab (their order: tst_layout), but
// "Message 8" and "Message 9", which do nothing.
void TstMessages::messageControlsTakePartInTabMoves() {
    OperatorFixture f;
    auto w = f.makeWindow();
    const QList<QWidget*> controls = {
        parts(w).Edit2(),    parts(w).Edit3(),    parts(w).Edit4(),
        parts(w).Edit5(),    parts(w).Edit6(),    parts(w).SpinEdit4()->editor(),
        parts(w).Button11(), parts(w).Button13(), parts(w).Button14(),
        parts(w).Button21(), parts(w).Button22(), parts(w).Button23(),
        parts(w).Button24(), parts(w).Button27(), parts(w).Button29(),
        parts(w).Button31()};
    // The bit is masked out because a policy such as StrongFocus contains TabFocus along with
    // click focus. The two buttons left out are compared with NoFocus as a whole, so they may not
    // take focus by a click either.
    for (QWidget* c : controls)
        QCOMPARE(c->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    for (QWidget* c : {parts(w).Button25(), parts(w).Button26()})
        QCOMPARE(c->focusPolicy(), Qt::NoFocus);
}

// The counter is raised first and the new value replaces each % in the message: 9 with "nr %" goes
// out as " NR 10 " and leaves 10. One send uses one number however many % signs there are, and a
// message without % counts as well. The sent column is in capitals since it is compared without
// conversion.
void TstMessages::serialNumber_data() {
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("counterAfter");
    QTest::newRow("from 0") << "0"
                            << "TU NR % NR %"
                            << " TU NR 1 NR 1 "
                            << "1";
    QTest::newRow("from 1") << "1"
                            << "TU NR % NR %"
                            << " TU NR 2 NR 2 "
                            << "2";
    // Text that is not a number is taken as 0, so the first number after it is 1.
    QTest::newRow("counter text ABC counts as 0") << "ABC"
                                                  << "TU NR % NR %"
                                                  << " TU NR 1 NR 1 "
                                                  << "1";
    QTest::newRow("from -5") << "-5"
                             << "TU NR % NR %"
                             << " TU NR -4 NR -4 "
                             << "-4";
    QTest::newRow("without %") << "0"
                               << "TU 73"
                               << " TU 73 "
                               << "1";
    QTest::newRow("lower case") << "9"
                                << "nr %"
                                << " NR 10 "
                                << "10";
}

void TstMessages::serialNumber() {
    QFETCH(QString, counter);
    QFETCH(QString, message);
    QFETCH(QString, sent);
    QFETCH(QString, counterAfter);
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    f.showActive(*w);
    parts(w).SpinEdit4()->setText(counter);
    parts(w).Edit5()->setText(message);
    // Focus is put on the button first, so that the last check proves that the send moves it to
    // the keyboard line. That check needs the active window as well, because focusWidget() is null
    // without one.
    parts(w).Button27()->setFocus();
    f.port->clear();
    QTest::mouseClick(parts(w).Button27(), Qt::LeftButton);
    QCOMPARE(f.port->lineCalls(), expectedCalls(sent, 'D'));
    QCOMPARE(parts(w).SpinEdit4()->text(), counterAfter);
    // Unlike the message commands that send a box, Serial# leaves the keyboard line empty.
    QCOMPARE(parts(w).memo1()->text(), QString());
    QCOMPARE(QApplication::focusWidget(), parts(w).memo1());
}

// --- commands between two characters of a send --------------------------------------------------

void TstMessages::f2DuringMessage1() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    f.showActive(*w);
    // F2 and F3 arrive while the first character of Message 1 is keyed: each waits for the send
    // before it, so the three texts go out whole, one after the other, in the order pressed.
    postKey(parts(w).memo1(), Qt::Key_F2);
    postKey(parts(w).memo1(), Qt::Key_F3);
    parts(w).Button11()->Click();
    const QString message1 = QStringLiteral(" DE QZ5XUV ");
    const QString message2 = QLatin1Char(' ') + kMessage2 + QLatin1Char(' ');
    const QString message3 = QStringLiteral(" NAME IS ORLAN ES QTH IS NR DALLAS ");
    // Each send clears the line before it writes, so only the last of the three texts is left.
    QCOMPARE(parts(w).memo1()->text(), message3);
    QCOMPARE(f.port->lineCalls(), expectedCalls(message1 + message2 + message3, 'D'));
}

void TstMessages::serialInsideSerial() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    f.port->clear();
    // This click stays in the queue until the direct click below is sending, so the second command
    // begins while the first is still at work.
    QMetaObject::invokeMethod(parts(w).Button27(), "click", Qt::QueuedConnection);
    parts(w).Button27()->Click();
    // The second waits for the first and reads the counter when it starts: numbers 1 and 2.
    QCOMPARE(f.port->lineCalls(),
             expectedCalls(QStringLiteral(" TU NR 1 NR 1  TU NR 2 NR 2 "), 'D'));
    QCOMPARE(parts(w).SpinEdit4()->text(), QStringLiteral("2"));
    QCOMPARE(parts(w).memo1()->text(), QString());
}

// Shows that the counter is read twice. The number sent is fixed at the start, 0 + 1 = 1, while
// the counting is done on what the box holds after the typing, 10 + 1 = 11. Writing back the
// number that was sent would lose the operator's entry.
void TstMessages::counterTypedDuringSerial() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    postAction(w.get(), [&] {
        // Selecting first makes the typed digits replace the old counter; otherwise they would be
        // added to it.
        parts(w).SpinEdit4()->editor()->selectAll();
        QTest::keyClicks(parts(w).SpinEdit4()->editor(), QStringLiteral("10"));
    });
    f.port->clear();
    parts(w).Button27()->Click();
    QCOMPARE(f.port->lineCalls(), expectedCalls(QStringLiteral(" TU NR 1 NR 1 "), 'D'));
    QCOMPARE(parts(w).SpinEdit4()->text(), QStringLiteral("11")); // the typed value is counted on
}

// The texts are the ones before the edit: a send works on a copy taken at its start, and the added
// Z is not keyed. The Serial# row shows that the same holds when the numbers have been filled in.
void TstMessages::sourceEditedDuringItsSend_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("lineAtEnd");
    QTest::newRow("Message 1") << "Message 1"
                               << " DE QZ5XUV "
                               << " DE QZ5XUV ";
    QTest::newRow("Message 5") << "Message 5"
                               << " TU NR % NR % "
                               << " TU NR % NR % ";
    QTest::newRow("S") << "S"
                       << " K1ABC "
                       << " K1ABC ";
    QTest::newRow("Serial#") << "Serial#"
                             << " TU NR 1 NR 1 "
                             << "";
}

void TstMessages::sourceEditedDuringItsSend() {
    QFETCH(QString, name);
    QFETCH(QString, sent);
    QFETCH(QString, lineAtEnd);
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    parts(w).Edit6()->setText(QStringLiteral("K1ABC"));
    platform::Edit* source = command(*w, name).source;
    // Worked out before the click, so that the comparison after the send also proves that the
    // queued typing really took place.
    const QString edited = source->text() + QStringLiteral("Z");
    postAction(w.get(), [&] {
        // Moves the cursor to the end without selecting, so the Z is appended and the text matches
        // the one expected.
        source->end(false);
        QTest::keyClicks(source, QStringLiteral("Z"));
    });
    f.port->clear();
    command(*w, name).button->Click();
    QCOMPARE(source->text(), edited); // the edit was made during the send
    QCOMPARE(f.port->lineCalls(), expectedCalls(sent, 'D'));
    QCOMPARE(parts(w).memo1()->text(), lineAtEnd);
}

// --- TUNE ---------------------------------------------------------------------------------------

void TstMessages::tunePresses_data() {
    // Three presses give hold, release, hold. A line that TUNE does not drive, LP1 or none, leaves
    // the caption alone, whereas a port that is not open still lets the caption change although no
    // call reaches a line.
    QTest::addColumn<QString>("keyingLine");
    QTest::addColumn<bool>("portOpens");
    QTest::addColumn<QString>("calls");
    QTest::addColumn<QString>("captions");
    QTest::newRow("DTR") << "DTR" << true << "D0 D1 D0"
                         << "TUNING TUNE TUNING";
    // The port opened with the RTS control mode at disable: the first press drives RTS low all
    // the same.
    QTest::newRow("RTS, opened with rtsDisable") << "RTS" << true << "R0 R1 R0"
                                                 << "TUNING TUNE TUNING";
    QTest::newRow("LP1") << "LP1" << true << ""
                         << "TUNE TUNE TUNE";
    QTest::newRow("no keying line") << "" << true << ""
                                    << "TUNE TUNE TUNE";
    QTest::newRow("DTR, port not open") << "DTR" << false << ""
                                        << "TUNING TUNE TUNING";
    QTest::newRow("RTS, port not open") << "RTS" << false << ""
                                        << "TUNING TUNE TUNING";
}

void TstMessages::tunePresses() {
    QFETCH(QString, keyingLine);
    QFETCH(bool, portOpens);
    QFETCH(QString, calls);
    QFETCH(QString, captions);
    OperatorFixture f;
    // Has to be set before the window is made, because the port is opened during its start.
    f.port->failOpen = !portOpens;
    f.storeKeyingLine(keyingLine);
    auto w = f.makeWindow();
    QCOMPARE(parts(w).Button31()->text(), QStringLiteral("TUNE"));
    f.port->clear();
    QStringList shown;
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(parts(w).Button31(), Qt::LeftButton);
        shown << parts(w).Button31()->text();
        // The flag and the caption must agree after every press, not just at the end.
        QCOMPARE(parts(w).Tuning(), parts(w).Button31()->text() == QLatin1String("TUNING"));
    }
    QCOMPARE(f.port->lineCalls(), calls);
    QCOMPARE(shown.join(QLatin1Char(' ')), captions);
}

// With hardware flow control stored, RTS is the keyer's all the same (the port is never put into
// hardware flow control): TUNE's holds and releases and a typed letter reach the line, and the
// stored flow control is still the operator's.
void TstMessages::tuneOnRtsUnderHardwareFlowControl() {
    OperatorFixture f;
    settings::SerialSettings s;
    // Goes through the same settings functions as the program, so the file holds what an
    // operator's choice of Hardware would leave there. It is written before the window is made,
    // which reads it at its start.
    settings::applyFlowControl(settings::FlowControl::Hardware, s);
    QVERIFY(settings::storeSerialSettings(f.path(QStringLiteral("dadUzada.ini")), s));
    f.storeKeyingLine(QStringLiteral("RTS"));
    auto w = f.makeWindow();
    f.port->clear();
    QStringList shown;
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(parts(w).Button31(), Qt::LeftButton);
        shown << parts(w).Button31()->text();
    }
    QCOMPARE(shown.join(QLatin1Char(' ')), QStringLiteral("TUNING TUNE TUNING"));
    QCOMPARE(f.port->lineCalls(), QStringLiteral("R0 R1 R0"));
    // A fourth press ends the hold left by the three before it, so the letter below is keyed on a
    // free line. On a held line it would leave no calls, as characterKeyedDuringHold shows.
    QTest::mouseClick(parts(w).Button31(), Qt::LeftButton);
    QCOMPARE(f.port->lineCalls(), QStringLiteral("R0 R1 R0 R1"));
    f.port->clear();
    QTest::keyClicks(parts(w).memo1(), QStringLiteral("e"));
    // A character's gap after the hold's release (three units at key up), then the letter.
    QCOMPARE(f.port->lineCalls(),
             QStringLiteral("R1 R1 R1 ") + expectedCalls(QStringLiteral("E"), 'R'));
    QVERIFY(w->close());
    // The line end is part of the comparison, so a longer value that merely begins with Hardware
    // would not pass.
    QVERIFY(readAll(f.path(QStringLiteral("dadUzada.ini"))).contains("FlowControl=Hardware\r\n"));
}

// An odd number of presses leaves the key down when the program ends, an even one leaves it up.
// Both are combined with different ways of ending, since each way has to store the settings and
// release the line by itself.
void TstMessages::storedFlowControlIsTheOperators_data() {
    QTest::addColumn<QString>("flow"); // stored before the start; empty: no file, the design value
    QTest::addColumn<int>("presses");  // of TUNE on RTS; an odd number leaves a hold at the end
    QTest::addColumn<QString>("end");  // "Exit", "close button" or "signal"
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("no file, press and release, close button")
        << QString() << 2 << "close button" << QByteArray("FlowControl=None\r\n");
    QTest::newRow("no file, press and release, Exit")
        << QString() << 2 << "Exit" << QByteArray("FlowControl=None\r\n");
    QTest::newRow("no file, two holds and releases, signal")
        << QString() << 4 << "signal" << QByteArray("FlowControl=None\r\n");
    QTest::newRow("no file, close button during a hold")
        << QString() << 1 << "close button" << QByteArray("FlowControl=None\r\n");
    QTest::newRow("Software, press and release, Exit")
        << "Software" << 2 << "Exit" << QByteArray("FlowControl=Software\r\n");
    QTest::newRow("Hardware, Exit during a hold")
        << "Hardware" << 1 << "Exit" << QByteArray("FlowControl=Hardware\r\n");
    QTest::newRow("Hardware, close button during a hold")
        << "Hardware" << 1 << "close button" << QByteArray("FlowControl=Hardware\r\n");
    QTest::newRow("Hardware, signal during a second hold")
        << "Hardware" << 3 << "signal" << QByteArray("FlowControl=Hardware\r\n");
}

// TUNE puts its own RTS modes in force (disable holds, enable releases); the flow control stored
// at the end is the one the operator chose, whatever TUNE did and however the program ends.
void TstMessages::storedFlowControlIsTheOperators() {
    QFETCH(QString, flow);
    QFETCH(int, presses);
    QFETCH(QString, end);
    QFETCH(QByteArray, stored);
    OperatorFixture f;
    const QString ini = f.path(QStringLiteral("dadUzada.ini"));
    if (!flow.isEmpty())
        writeAll(ini, "[ComPort1]\r\nFlowControl=" + flow.toLatin1() + "\r\n");
    f.storeKeyingLine(QStringLiteral("RTS"));
    auto w = f.makeWindow();
    f.port->clear();
    for (int i = 0; i < presses; ++i)
        QTest::mouseClick(parts(w).Button31(), Qt::LeftButton);
    // For 3 presses the calls are R0 R1 R0: the hold is on and the last level is 0. For 2 they are
    // R0 R1: no hold and level 1. The last level must be 1 again once the window has gone, in both
    // cases.
    QCOMPARE(parts(w).Tuning(), presses % 2 == 1);
    QCOMPARE(f.port->lastLevel(platform::RecordingBackend::Call::RTS), presses % 2 == 1 ? 0 : 1);
    if (end == QLatin1String("Exit"))
        parts(w).Exit1Click();
    else if (end == QLatin1String("signal"))
        w->endOnRequest();
    else
        QVERIFY(w->close());
    QVERIFY(!w->isVisible());
    QCOMPARE(f.port->lastLevel(platform::RecordingBackend::Call::RTS), 1); // the key is up
    const QByteArray written = readAll(ini);
    // On failure the whole file is printed, so the value that was stored instead can be seen.
    QVERIFY2(written.contains(stored), written.constData());
}

// TUNE changes the RTS mode in force, and the dialog must not take that for the operator's choice.
// In the Custom rows nothing new is chosen, so the value from before the presses has to come back:
// None stays None after a release, Hardware stays Hardware during a hold.
void TstMessages::setupDialogShowsTheOperatorsFlowControl_data() {
    QTest::addColumn<QString>("flow");
    QTest::addColumn<int>("presses"); // of TUNE on RTS before the dialog
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("None after a release, Hardware chosen")
        << "None" << 2 << "Hardware" << QByteArray("FlowControl=Hardware\r\n");
    // Custom keeps the flow settings: the operator's, not TUNE's.
    QTest::newRow("None after a release, Custom chosen")
        << "None" << 2 << "Custom" << QByteArray("FlowControl=None\r\n");
    QTest::newRow("Hardware during a hold, None chosen")
        << "Hardware" << 1 << "None" << QByteArray("FlowControl=None\r\n");
    QTest::newRow("Hardware during a hold, Custom chosen")
        << "Hardware" << 1 << "Custom" << QByteArray("FlowControl=Hardware\r\n");
}

void TstMessages::setupDialogShowsTheOperatorsFlowControl() {
    QFETCH(QString, flow);
    QFETCH(int, presses);
    QFETCH(QString, chosen);
    QFETCH(QByteArray, stored);
    OperatorFixture f;
    const QString ini = f.path(QStringLiteral("dadUzada.ini"));
    writeAll(ini, "[ComPort1]\r\nFlowControl=" + flow.toLatin1() + "\r\n");
    f.storeKeyingLine(QStringLiteral("RTS"));
    auto w = f.makeWindow();
    for (int i = 0; i < presses; ++i)
        parts(w).Button31()->Click();
    QString shown;
    // Prepared before the dialog is opened, because Configure2Click() returns only when the dialog
    // has closed. The function reads the box before it changes it, so shown is what the operator
    // would have found there.
    whenBoxOpens(w.get(), [&](QWidget* box) {
        auto* dialog = dynamic_cast<platform::SerialSetupDialog*>(box);
        QVERIFY(dialog);
        shown = dialog->flowControlBox()->currentText();
        dialog->flowControlBox()->setCurrentText(chosen);
        dialog->buttons()->button(QDialogButtonBox::Ok)->click();
    });
    parts(w).Configure2Click();
    // Compared with the value from the file and not with the mode TUNE has put in force.
    QCOMPARE(shown, flow);
    QVERIFY(w->close());
    const QByteArray written = readAll(ini);
    QVERIFY2(written.contains(stored), written.constData());
}

void TstMessages::characterKeyedDuringHold() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    f.port->clear();
    parts(w).Button31()->Click();
    QTest::keyClicks(parts(w).memo1(), QStringLiteral("E"));
    // The character is keyed on the held line: the hold goes on, as the caption says.
    QCOMPARE(parts(w).Button31()->text(), QStringLiteral("TUNING"));
    // One call for the press and none for the letter: keying on a held line may neither release it
    // nor press it again.
    QCOMPARE(f.port->lineCalls(), QStringLiteral("D0"));
    parts(w).Button31()->Click();
    QCOMPARE(parts(w).Button31()->text(), QStringLiteral("TUNE"));
    QCOMPARE(f.port->lineCalls(), QStringLiteral("D0 D1"));
}

// The message is " E ", and the queued press is handled after its leading space. From then on the
// E and the closing space leave no calls, so the record ends with the R0 of the hold.
void TstMessages::tunePressedDuringSend() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("RTS"));
    auto w = f.makeWindow();
    parts(w).Edit2()->setText(QStringLiteral("E"));
    QMetaObject::invokeMethod(parts(w).Button31(), "click", Qt::QueuedConnection);
    f.port->clear();
    parts(w).Button11()->Click();
    // The hold begins after the first character; the rest of the message is keyed on the held
    // line, so the hold goes on to the next press, as the caption says.
    QCOMPARE(f.port->lineCalls(), expectedCalls(QStringLiteral(" "), 'R') + QStringLiteral(" R0"));
    QCOMPARE(parts(w).Button31()->text(), QStringLiteral("TUNING"));
    QVERIFY(parts(w).Tuning());
    QCOMPARE(f.port->lastLevel(platform::RecordingBackend::Call::RTS), 0);
}

void TstMessages::exitReleasesDtr_data() {
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("calls");
    // Exit enables DTR; the end of the program then ends the hold, releasing DTR once more.
    QTest::newRow("during a DTR hold") << 1 << "D0 D1 D1";
    QTest::newRow("after the hold ended: DTR already enabled") << 2 << "D0 D1";
    QTest::newRow("no hold: nothing happens to the line") << 0 << "";
}

void TstMessages::exitReleasesDtr() {
    QFETCH(int, presses);
    QFETCH(QString, calls);
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    f.port->clear();
    for (int i = 0; i < presses; ++i)
        parts(w).Button31()->Click();
    // Triggers the menu action and not the handler, so the connection between the two is tested as
    // well.
    parts(w).Exit1()->trigger();
    QCOMPARE(f.port->lineCalls(), calls);
    QVERIFY(w->isHidden());
}

// The held line is released first and the newly chosen one after it: a hold on DTR with a change
// to RTS gives "D1 R1". LP1 or no line adds no call of its own, so only the release of the held
// line remains.
void TstMessages::keyingLineChangedDuringHold_data() {
    QTest::addColumn<QString>("heldOn");
    QTest::addColumn<QString>("changedTo");
    QTest::addColumn<QString>("releaseCalls");
    QTest::newRow("DTR, then RTS") << "DTR"
                                   << "RTS"
                                   << "D1 R1";
    QTest::newRow("RTS, then DTR") << "RTS"
                                   << "DTR"
                                   << "R1 D1";
    QTest::newRow("DTR, then LP1") << "DTR"
                                   << "LP1"
                                   << "D1";
    QTest::newRow("RTS, then none") << "RTS"
                                    << ""
                                    << "R1";
}

// The hold remembers its line: the press that ends it releases that line, so no hold is left
// keyed down while the caption reads "TUNE".
void TstMessages::keyingLineChangedDuringHold() {
    QFETCH(QString, heldOn);
    QFETCH(QString, changedTo);
    QFETCH(QString, releaseCalls);
    OperatorFixture f;
    f.storeKeyingLine(heldOn);
    auto w = f.makeWindow();
    parts(w).Button31()->Click();
    QCOMPARE(parts(w).Button31()->text(), QStringLiteral("TUNING"));
    parts(w).Selected_Line() = changedTo; // the keying line chosen in the keyer memory window
    // Setting the name alone is not the whole choice; this call follows it as the second step. The
    // record is cleared afterwards, so that it holds the calls of the ending press and nothing
    // from the change.
    parts(w).storeKeyingLineChoice();
    f.port->clear();
    parts(w).Button31()->Click();
    QCOMPARE(f.port->lineCalls(), releaseCalls);
    QCOMPARE(parts(w).Button31()->text(), QStringLiteral("TUNE"));
    QVERIFY(!parts(w).Tuning());
    // TUNE holds through the lines' owner: the stored control modes stay the design values.
    QVERIFY(parts(w).ComPort1()->settings().controlRTS == settings::RtsControl::Disable);
    // The next press holds the new keying line only.
    f.port->clear();
    parts(w).Button31()->Click();
    // For LP1 and for no keying line the expected record is empty: the old line must not be
    // pressed again once its hold has ended.
    const QString hold = changedTo == QLatin1String("DTR")   ? QStringLiteral("D0")
                         : changedTo == QLatin1String("RTS") ? QStringLiteral("R0")
                                                             : QString();
    QCOMPARE(f.port->lineCalls(), hold);
}

// Supplies main() with the application object that widgets need and runs the slots. The moc file
// is included below it because a class with Q_OBJECT declared in a source file needs its generated
// code in the same file.
QTEST_MAIN(TstMessages)
#include "tst_messages.moc"
