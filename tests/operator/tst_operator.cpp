/*
 * Drives the operator window through its own controls and checks three things: the line calls
 * recorded by a fake port, the texts on the labels and status panels, and the numbers of the speed
 * model. A test usually stores a keying line, builds the window from the fixture, clears the
 * port's record so that the calls made at opening don't count, then acts and compares. Stored
 * settings, clock texts and port failures have to be in place before the step that reads them.
 * Clock texts are served in order, one at the start and one at the end of a test run, so measured
 * speeds don't depend on real time.
 */
#include "operator_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QTimer>
#include <QtTest>

using Kind = platform::RecordingDialogPresenter::Kind;

// Each slot builds its own fixture and window, so no test depends on another's order. The fixture
// is declared before the window and therefore outlives it, which matters because the window is
// built on the fixture's port, dialogs and clock.
class TstOperator : public QObject {
    Q_OBJECT
private slots:
    // Character keyer and speed model
    void keysFirstCharacterOfBox_data();
    void keysFirstCharacterOfBox();
    void speedBox_data();
    void speedBox();
    void speedBoxClampsWhenLeft();
    void factorBoxWaitsForNextInit();
    void setUp_data();
    void setUp();

    // Keyboard line
    void typedLettersShownAndKeyedInCapitals();
    void backspaceAndDeleteKeyLastCharacter();
    void typingInTheMiddleKeysLastCharacter();
    void pasteIsOneChange();
    void enterIsDropped();
    void clearKeysOneSpace();
    void typeAhead_data();
    void typeAhead();
    void typeAheadButtonsAndFocus_data();
    void typeAheadButtonsAndFocus();
    void sendStartedInsideASend();
    void keyTypedDuringASendLandsAtTheEnd();
    void errorWhileKeyingIsDroppedAndSendGoesOn();
    void tabEntersNoText();

    // Speed calibration
    void testRun_data();
    void testRun();
    void testRunKeysOnlyTheTestText();
    void calibrationCheck_data();
    void calibrationCheck();
    void convergeRun();
    void convergeRunWithSameSecondStamps();
    void convergeRunWithoutPort();
    void clockWithoutSeparatorsEndsTheRun();
    void zeroSpeedEndsTheConverge();
    void convergeTriggers();
    void ctrlCInKeyboardLineStartsCalibration();
    void firstShowingRunsConverge();
};

// --- character keyer and speed model ----------------------------------------------------------

void TstOperator::keysFirstCharacterOfBox_data() {
    // In the expected strings the letter names the line and the digit its level, 0 being key down.
    // A row has one call per time unit: "E" is one unit down, then four up.
    QTest::addColumn<QString>("keyingLine");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("calls");
    QTest::newRow("E on DTR") << "DTR"
                              << "E"
                              << "D0 D1 D1 D1 D1";
    QTest::newRow("E on RTS") << "RTS"
                              << "E"
                              << "R0 R1 R1 R1 R1";
    // An empty box is keyed like a space: eight units at key up and no key down.
    QTest::newRow("empty box: space pattern") << "DTR"
                                              << ""
                                              << "D1 D1 D1 D1 D1 D1 D1 D1";
    // "A" reads as one unit down, one up, three down, four up, which makes nine calls. A tenth
    // call would mean that "B" was keyed too.
    QTest::newRow("AB keys A only") << "DTR"
                                    << "AB"
                                    << "D0 D1 D0 D0 D0 D1 D1 D1 D1";
    // LP1 is neither DTR nor RTS, so no line is switched at all, not even to rest.
    QTest::newRow("LP1 keys nothing") << "LP1"
                                      << "T"
                                      << "";
}

void TstOperator::keysFirstCharacterOfBox() {
    QFETCH(QString, keyingLine);
    QFETCH(QString, box);
    QFETCH(QString, calls);
    OperatorFixture f;
    f.storeKeyingLine(keyingLine);
    auto w = f.makeWindow();
    // Drops the calls that put both lines at rest when the port was opened; otherwise they would
    // precede the character's own calls.
    f.port->clear();
    parts(w).Edit1()->setText(box);
    parts(w).Send_Character('Z'); // the argument plays no part
    QCOMPARE(f.port->lineCalls(), calls);
}

void TstOperator::speedBox_data() {
    // The unit count is the factor, 400 here, divided by the speed with the remainder dropped: 400
    // / 21 gives 19 and 400 / 70 gives 5.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("unitCount");
    QTest::newRow("21") << "21" << 19;
    QTest::newRow("70") << "70" << 5;
    QTest::newRow("emptied: read as 5") << "" << 80;
    // Zero and negative speeds leave the previous count of 20 in place, so zero is never used as
    // the divisor here.
    QTest::newRow("0 is not applied") << "0" << 20;
    QTest::newRow("-3 is not applied") << "-3" << 20;
    // 400 / 500 truncates to 0. The upper limit isn't enforced while the text is being typed, so a
    // count of 0 can occur.
    QTest::newRow("500 beyond the factor") << "500" << 0;
}

void TstOperator::speedBox() {
    QFETCH(QString, typed);
    QFETCH(int, unitCount);
    OperatorFixture f;
    auto w = f.makeWindow();
    // The starting point for the rows that aren't applied: 400 / 20 = 20.
    QCOMPARE(parts(w).speed().Unit_Count, 20);
    parts(w).SpinEdit1()->setText(typed);
    QCOMPARE(parts(w).speed().Unit_Count, unitCount);
}

// Follows the speed box through typing and leaving. Each keystroke is applied at once as it reads,
// and the range of 5 to 70 is enforced when the box loses the focus.
void TstOperator::speedBoxClampsWhenLeft() {
    OperatorFixture f;
    auto w = f.makeWindow();
    QLineEdit* editor = parts(w).SpinEdit1()->editor();
    // Selecting everything makes the first accepted key replace the old number instead of adding
    // to it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("x-3")); // letters are refused
    QCOMPARE(parts(w).SpinEdit1()->text(), QStringLiteral("-3"));
    // "-" alone read as 5 and was applied; "-3" is not applied.
    QCOMPARE(parts(w).speed().Unit_Count, 80);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("500"));
    QCOMPARE(parts(w).speed().Unit_Count, 0);
    // The window is never shown here, so the event is sent by hand to stand for the operator
    // leaving the box.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(editor, &out);
    QCOMPARE(parts(w).SpinEdit1()->text(), QStringLiteral("70"));
    QCOMPARE(parts(w).speed().Unit_Count, 5);
    // Below the minimum: read as typed until the box is left, then raised to 5 wpm.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("3"));
    // 400 / 3 = 133, a count below the slowest permitted speed, which lasts until the focus leaves
    // the box.
    QCOMPARE(parts(w).speed().Unit_Count, 133);
    QApplication::sendEvent(editor, &out);
    QCOMPARE(parts(w).SpinEdit1()->text(), QStringLiteral("5"));
    QCOMPARE(parts(w).speed().Unit_Count, 80);
}

// A new factor has no effect by itself; the next change of the speed box reads both boxes.
void TstOperator::factorBoxWaitsForNextInit() {
    OperatorFixture f;
    auto w = f.makeWindow();
    parts(w).SpinEdit2()->setValue(800);
    // The speed model still holds 400 and 20 although the box already shows 800.
    QCOMPARE(parts(w).speed().Timing_Adjust, 400);
    QCOMPARE(parts(w).speed().Unit_Count, 20);
    parts(w).SpinEdit1()->setValue(21);
    QCOMPARE(parts(w).speed().Timing_Adjust, 800);
    // 800 / 21 = 38 with the remainder dropped, so the new factor and the new speed were taken
    // together.
    QCOMPARE(parts(w).speed().Unit_Count, 38);
}

void TstOperator::setUp_data() {
    QTest::addColumn<QString>("keyingLine");
    QTest::addColumn<QString>("calls");
    QTest::newRow("DTR") << "DTR"
                         << "D1";
    QTest::newRow("RTS") << "RTS"
                         << "R1";
    QTest::newRow("LP1") << "LP1"
                         << "";
    QTest::newRow("empty") << ""
                           << "";
}

// Set Up does two things: it puts the chosen line at key up with a single call, and it reads the
// factor and speed boxes again. The second happens even when no valid line is stored.
void TstOperator::setUp() {
    QFETCH(QString, keyingLine);
    QFETCH(QString, calls);
    OperatorFixture f;
    f.storeKeyingLine(keyingLine);
    auto w = f.makeWindow();
    f.port->clear();
    // Setting the factor alone changes nothing in the model, so the count of 50 checked below
    // (1000 / 20) can come only from Set Up.
    parts(w).SpinEdit2()->setValue(1000);
    parts(w).SpeedButton5()->click(); // the toolbar's Set Up
    QCOMPARE(f.port->lineCalls(), calls);
    QCOMPARE(parts(w).speed().Unit_Count, 50); // factor and speed read again
}

// --- keyboard line ----------------------------------------------------------------------------

void TstOperator::typedLettersShownAndKeyedInCapitals() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    f.port->clear();
    QTest::keyClicks(parts(w).memo1(), QStringLiteral("cq="));
    QCOMPARE(parts(w).memo1()->text(), QStringLiteral("CQ="));
    // Edit1 holds the character handed to the keyer, so after three keys it shows the last one.
    QCOMPARE(parts(w).Edit1()->text(), QStringLiteral("="));
    QCOMPARE(f.port->lineCalls(), expectedCalls(QStringLiteral("CQ="), 'D'));
}

// Any change of the keyboard line keys the character that is then last, so a deletion sends the
// one before it again. Once the line is empty a space is keyed instead.
void TstOperator::backspaceAndDeleteKeyLastCharacter() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    QTest::keyClicks(parts(w).memo1(), QStringLiteral("CQ"));
    f.port->clear();
    QTest::keyClick(parts(w).memo1(), Qt::Key_Backspace);
    QCOMPARE(parts(w).memo1()->text(), QStringLiteral("C"));
    QCOMPARE(f.port->lineCalls(), expectedCalls(QStringLiteral("C"), 'D'));
    f.port->clear();
    QTest::keyClick(parts(w).memo1(), Qt::Key_Backspace); // the line is empty now
    QCOMPARE(parts(w).Edit1()->text(), QString());
    QCOMPARE(f.port->lineCalls(), expectedCalls(QStringLiteral(" "), 'D'));
}

// The keyer looks at the end of the line, not at the cursor: inserting "E" between "C" and "Q"
// sends "Q" a second time.
void TstOperator::typingInTheMiddleKeysLastCharacter() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    QTest::keyClicks(parts(w).memo1(), QStringLiteral("CQ"));
    QTest::keyClick(parts(w).memo1(), Qt::Key_Left);
    f.port->clear();
    QTest::keyClicks(parts(w).memo1(), QStringLiteral("e"));
    QCOMPARE(parts(w).memo1()->text(), QStringLiteral("CEQ"));
    QCOMPARE(f.port->lineCalls(), expectedCalls(QStringLiteral("Q"), 'D'));
}

// A paste reaches the change handler once for the whole text, so of "TEST" just the final "T" is
// keyed. Were it handled letter by letter, the count would be 4.
void TstOperator::pasteIsOneChange() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    int changes = 0;
    // Replacing the handler takes away the window's own reaction, so the counter has to call
    // memo1Change itself or nothing would be keyed.
    parts(w).memo1()->onChange = [&] {
        ++changes;
        parts(w).memo1Change();
    };
    QApplication::clipboard()->setText(QStringLiteral("test"));
    f.port->clear();
    parts(w).memo1()->paste();
    QCOMPARE(changes, 1);
    QCOMPARE(parts(w).memo1()->text(), QStringLiteral("TEST"));
    QCOMPARE(f.port->lineCalls(), expectedCalls(QStringLiteral("T"), 'D'));
}

void TstOperator::enterIsDropped() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    QTest::keyClicks(parts(w).memo1(), QStringLiteral("K"));
    f.port->clear();
    QTest::keyClick(parts(w).memo1(), Qt::Key_Return);
    // Qt reports the main Return key and the keypad's Enter as different keys, so both are tried.
    QTest::keyClick(parts(w).memo1(), Qt::Key_Enter);
    QCOMPARE(parts(w).memo1()->text(), QStringLiteral("K"));
    QCOMPARE(f.port->lineCalls(), QString());
}

// Clear leaves a single space in the line rather than nothing; that one change keys one space, and
// the focus goes back to the keyboard line.
void TstOperator::clearKeysOneSpace() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    w->show();
    w->activateWindow();
    QTest::keyClicks(parts(w).memo1(), QStringLiteral("CQ"));
    // Moves the focus away first, so that the last check shows the click bringing it back.
    parts(w).Button3()->setFocus();
    f.port->clear();
    QTest::mouseClick(parts(w).Button3(), Qt::LeftButton);
    QCOMPARE(parts(w).memo1()->text(), QStringLiteral(" "));
    QCOMPARE(f.port->lineCalls(), expectedCalls(QStringLiteral(" "), 'D'));
    QCOMPARE(w->focusWidget(), parts(w).memo1());
}

// A send replaces the keyboard line with a space, the box's text and another space, and keys all
// of it. "cq" becomes " CQ ", and an empty box still sends two spaces.
void TstOperator::typeAhead_data() {
    QTest::addColumn<QString>("typeAhead");
    QTest::addColumn<bool>("clearFirst");
    QTest::addColumn<QString>("sent");
    QTest::newRow("CQ") << "cq" << false << " CQ ";
    QTest::newRow("empty box") << "" << false << "  ";
    // The box's Clear leaves one space in it, so the send consists of three spaces.
    QTest::newRow("after the box's Clear") << "CQ" << true << "   ";
    QTest::newRow("line break sent as a character") << "A\nB" << false << " A\nB ";
}

void TstOperator::typeAhead() {
    QFETCH(QString, typeAhead);
    QFETCH(bool, clearFirst);
    QFETCH(QString, sent);
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    // Old text in the keyboard line must not survive the send; the expected text has no "OLD" in
    // it.
    QTest::keyClicks(parts(w).memo1(), QStringLiteral("OLD"));
    parts(w).Memo3()->setFocus();
    const QStringList lines = typeAhead.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(parts(w).Memo3(), Qt::Key_Return); // Enter starts a new line here
        QTest::keyClicks(parts(w).Memo3(), lines.at(i));
    }
    if (clearFirst)
        parts(w).Button28()->Click();
    // Typing "OLD" was keyed as well, so the record is emptied right before the send.
    f.port->clear();
    parts(w).Button15()->Click();
    QCOMPARE(parts(w).memo1()->text(), sent);
    QCOMPARE(f.port->lineCalls(), expectedCalls(sent, 'D'));
    // The type-ahead box keeps its text (typed letters in capitals).
    QCOMPARE(parts(w).Memo3()->text(), clearFirst ? QStringLiteral(" ") : typeAhead.toUpper());
}

// The rows name the boxes by text because the data is built before there is a window; the test
// maps the names to widgets.
void TstOperator::typeAheadButtonsAndFocus_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("focusBefore");
    QTest::addColumn<QString>("focusAfter");
    QTest::addColumn<QString>("sent"); // what the keyboard line holds and keys afterwards
    QTest::addColumn<QString>("typeAheadAfter");
    // The type-ahead box's "Clear" keys nothing and gives the box the focus.
    QTest::newRow("Clear, focus in the keyboard line") << "Clear"
                                                       << "memo1"
                                                       << "Memo3"
                                                       << ""
                                                       << " ";
    QTest::newRow("Clear, focus in the call entry box") << "Clear"
                                                        << "Edit6"
                                                        << "Memo3"
                                                        << ""
                                                        << " ";
    // "< Type Ahead" leaves the focus where it was.
    QTest::newRow("< Type Ahead, focus in the type-ahead box") << "< Type Ahead"
                                                               << "Memo3"
                                                               << "Memo3"
                                                               << " CQ "
                                                               << "CQ";
    QTest::newRow("< Type Ahead, focus in the call entry box") << "< Type Ahead"
                                                               << "Edit6"
                                                               << "Edit6"
                                                               << " CQ "
                                                               << "CQ";
}

void TstOperator::typeAheadButtonsAndFocus() {
    QFETCH(QString, button);
    QFETCH(QString, focusBefore);
    QFETCH(QString, focusAfter);
    QFETCH(QString, sent);
    QFETCH(QString, typeAheadAfter);
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    // Focus checks need a window that is shown and active, unlike most tests here, which work on a
    // hidden one.
    f.showActive(*w);
    const QHash<QString, QWidget*> boxes = {
        {"memo1", parts(w).memo1()}, {"Memo3", parts(w).Memo3()}, {"Edit6", parts(w).Edit6()}};
    parts(w).Memo3()->setFocus();
    QTest::keyClicks(parts(w).Memo3(), QStringLiteral("cq"));
    boxes.value(focusBefore)->setFocus();
    // Confirms the starting focus, without which the "leaves the focus where it was" rows could
    // pass or fail for the wrong reason.
    QCOMPARE(w->focusWidget(), boxes.value(focusBefore));
    f.port->clear();
    (button == QLatin1String("Clear") ? parts(w).Button28() : parts(w).Button15())->Click();
    QCOMPARE(parts(w).memo1()->text(), sent);
    // An empty text stands for no line calls at all: the type-ahead box's Clear must not touch the
    // keyboard line.
    QCOMPARE(f.port->lineCalls(), sent.isEmpty() ? QString() : expectedCalls(sent, 'D'));
    QCOMPARE(parts(w).Memo3()->text(), typeAheadAfter);
    QCOMPARE(w->focusWidget(), boxes.value(focusAfter));
}

// The window handles waiting events between characters. The line starts as " ", the waiting "E" is
// added and keyed, and then the send appends "CQ ", which gives " ECQ " both on screen and on the
// air.
void TstOperator::keyTypedDuringASendLandsAtTheEnd() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    parts(w).Memo3()->setText(QStringLiteral("CQ"));
    // A key the operator presses while the first character is keyed waits in the queue and is
    // handled between two characters: it goes to the end of the line, where the send goes on.
    QCoreApplication::postEvent(
        parts(w).memo1(),
        new QKeyEvent(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, QStringLiteral("e")));
    // The posted key is still waiting at this point; nothing has run the event loop since it was
    // queued.
    f.port->clear();
    parts(w).Button15()->Click();
    QCOMPARE(parts(w).memo1()->text(), QStringLiteral(" ECQ "));
    QCOMPARE(f.port->lineCalls(), expectedCalls(QStringLiteral(" ECQ "), 'D'));
}

namespace {
// A port whose DTR call fails once, at the n-th call from the moment it is armed.
class FailingOnceBackend : public platform::RecordingBackend {
public:
    using RecordingBackend::RecordingBackend;
    // Arms the failure and restarts the count, so calls made while the window was being built
    // don't matter. With n = 9, eight calls pass and the ninth throws.
    void failAtCall(int n) {
        m_failAt = n;
        m_calls = 0;
    }
    // Throws before passing the call on, so the failing call doesn't appear in the record. The
    // count then runs past the armed number and later calls succeed.
    void setDTR(bool level) override {
        if (++m_calls == m_failAt)
            throw std::runtime_error("the line could not be switched");
        RecordingBackend::setDTR(level);
    }

private:
    // Zero means unarmed: the count is raised before it is compared, so the first value it can
    // match is 1.
    int m_failAt = 0;
    int m_calls = 0;
};
} // namespace

// An exception from the port in the middle of a character ends that character but neither the send
// nor the program, and no dialog is shown.
void TstOperator::errorWhileKeyingIsDroppedAndSendGoesOn() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    OperatorServices seams = f.seams();
    auto backend = std::make_unique<FailingOnceBackend>(f.port);
    // The window takes ownership of the backend, so a plain pointer is kept for arming it. It
    // stays usable while the window holds the backend.
    FailingOnceBackend* port = backend.get();
    seams.backend = std::move(backend);
    TcwFm w(std::move(seams));
    // The window is built by hand for the sake of its special backend, so the fixture's speed-up
    // for tests has to be applied separately.
    OperatorFixture::makeFast(w);
    parts(w).Memo3()->setText(QStringLiteral("EE"));
    f.port->clear();
    port->failAtCall(9); // the space takes 8 calls; the 9th is the first of "E"
    parts(w).Button15()->Click();
    // The failing "E" is cut short and nothing is shown; the next characters are keyed whole.
    QCOMPARE(parts(w).memo1()->text(), QStringLiteral(" EE "));
    // Of " EE " the record holds the space, then the second "E" and the closing space. The first
    // "E" leaves no trace because its very first call threw.
    QCOMPARE(f.port->lineCalls(), expectedCalls(QStringLiteral(" "), 'D') + QLatin1Char(' ') +
                                      expectedCalls(QStringLiteral("E "), 'D'));
    QVERIFY(f.dialogs.shown.isEmpty());
}

void TstOperator::tabEntersNoText() {
    OperatorFixture f;
    auto w = f.makeWindow();
    // Both multi-line boxes are tried, each through its own text() and through Qt's toPlainText(),
    // so a tab character can't hide behind either reading.
    for (platform::Memo* box : {parts(w).memo1(), parts(w).Memo3()}) {
        box->setText(QStringLiteral("CQ"));
        QTest::keyClick(box, Qt::Key_Tab);
        QCOMPARE(box->text(), QStringLiteral("CQ"));
        QCOMPARE(box->toPlainText(), QStringLiteral("CQ"));
    }
}

// Sends don't nest. The calls show " AB " whole and then " Z ", while the keyboard line ends up
// with the text of the second send alone.
void TstOperator::sendStartedInsideASend() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    parts(w).Memo3()->setText(QStringLiteral("AB"));
    // Between the first send's first and second character, the operator edits the box and
    // presses "< Type Ahead" again: the second send waits for the first, which keeps its text,
    // and then sends the box as it reads when it starts.
    QTimer::singleShot(0, w.get(), [&] {
        parts(w).Memo3()->setText(QStringLiteral("Z"));
        QTest::mouseClick(parts(w).Button15(), Qt::LeftButton);
    });
    f.port->clear();
    parts(w).Button15()->Click();
    QCOMPARE(parts(w).memo1()->text(), QStringLiteral(" Z "));
    QCOMPARE(f.port->lineCalls(), expectedCalls(QStringLiteral(" AB  Z "), 'D'));
}

// --- speed calibration ------------------------------------------------------------------------

void TstOperator::testRun_data() {
    // The test text is five words, so the speed is 60 / seconds * 5, shown truncated: 14 s gives
    // 21.43 and reads 21, and 7 s gives 42.86 and reads 42.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<QString>("label7");
    QTest::addColumn<QString>("panel1");
    QTest::newRow("14 s") << "14:05:09"
                          << "14:05:23"
                          << "14"
                          << "21"
                          << "21 w.p.m.";
    QTest::newRow("7 s, truncated") << "14:05:09"
                                    << "14:05:16"
                                    << "7"
                                    << "42"
                                    << "42 w.p.m.";
    // With no time elapsed there is no speed to compute, so the label and the panel keep the texts
    // they had at the start.
    QTest::newRow("same second keeps texts") << "14:05:09"
                                             << "14:05:09"
                                             << "0"
                                             << "20"
                                             << "w.p.m.";
    // The hour falls from 12 to 1 here and from 23 to 0 in the next row, yet both must count as 5
    // seconds and not as a negative time.
    QTest::newRow("12-hour clock across 1 PM") << "12:59:58 PM"
                                               << "1:00:03 PM"
                                               << "5"
                                               << "60"
                                               << "60 w.p.m.";
    QTest::newRow("across midnight") << "23:59:58"
                                     << "00:00:03"
                                     << "5"
                                     << "60"
                                     << "60 w.p.m.";
}

void TstOperator::testRun() {
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, seconds);
    QFETCH(QString, label7);
    QFETCH(QString, panel1);
    OperatorFixture f;
    // One text for the start stamp and one for the end stamp of the single test run.
    f.clockTexts = {start, end};
    auto w = f.makeWindow();
    parts(w).Button18()->Click();
    QCOMPARE(parts(w).Label4()->text(), start);
    QCOMPARE(parts(w).Label5()->text(), end);
    QCOMPARE(parts(w).Label6()->text(), seconds);
    QCOMPARE(parts(w).Label7()->text(), label7);
    QCOMPARE(parts(w).StatusBar1()->panelText(1), panel1);
    // The test text is removed from the keyboard line when the run is over.
    QCOMPARE(parts(w).memo1()->text(), QString());
}

void TstOperator::testRunKeysOnlyTheTestText() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("RTS"));
    f.clockTexts = {QStringLiteral("10:00:00"), QStringLiteral("10:00:15")};
    auto w = f.makeWindow();
    // Text already in the line must be neither keyed nor kept; the exact list of calls below would
    // reveal it.
    parts(w).memo1()->setText(QStringLiteral("HELLO"));
    f.port->clear();
    parts(w).Button18()->Click();
    // Set Up raises the line first; then exactly the 30 test characters are keyed.
    QCOMPARE(f.port->lineCalls(),
             QStringLiteral("R1 ") +
                 expectedCalls(QStringLiteral("PARIS PARIS PARIS PARIS PARIS "), 'R'));
    QCOMPARE(parts(w).memo1()->text(), QString());
    // 15 seconds give 60 / 15 * 5 = 20, which equals the desired speed, so the run also reports
    // itself as calibrated.
    QCOMPARE(parts(w).Measured_WPM(), 20.0);
    QCOMPARE(parts(w).Label8()->text(), QStringLiteral("calibrated"));
    QCOMPARE(parts(w).StatusBar1()->panelText(2), QStringLiteral("Calibrated"));
}

void TstOperator::calibrationCheck_data() {
    QTest::addColumn<int>("desired");
    QTest::addColumn<QString>("label8");
    QTest::addColumn<QString>("panel2");
    // Only a measured speed that, truncated, equals the desired one counts.
    QTest::newRow("21.43 against 21") << 21 << "calibrated"
                                      << "Calibrated";
    QTest::newRow("21.43 against 22") << 22 << "not calibrated"
                                      << "Not Calibrated";
    QTest::newRow("21.43 against 20") << 20 << "not calibrated"
                                      << "Not Calibrated";
}

// Sets the measured speed directly to 300 / 14, about 21.43, and asks for the check alone, without
// keying a test run.
void TstOperator::calibrationCheck() {
    QFETCH(int, desired);
    QFETCH(QString, label8);
    QFETCH(QString, panel2);
    OperatorFixture f;
    auto w = f.makeWindow();
    parts(w).Measured_WPM() = 60.0 / 14 * 5;
    parts(w).SpinEdit1()->setValue(desired);
    parts(w).Button4Click();
    QCOMPARE(parts(w).Label8()->text(), label8);
    QCOMPARE(parts(w).StatusBar1()->panelText(2), panel2);
    // An earlier "calibrated" stays when a later check fails.
    parts(w).SpinEdit1()->setValue(desired + 5);
    parts(w).Button4Click();
    QCOMPARE(parts(w).Label8()->text(), label8);
    QCOMPARE(parts(w).StatusBar1()->panelText(2), panel2);
}

// The converge makes one test run at factor 400 and one at 1000, scales each factor by measured
// over desired speed, and takes the mean. At 20 wpm desired, 400 * 25 / 20 and 1000 * 10 / 20 are
// both 500, which goes into the factor box and the speed model.
void TstOperator::convergeRun() {
    OperatorFixture f;
    // First test run 12 s (25 wpm), second 30 s (10 wpm): both point at factor 500.
    f.clockTexts = {"10:00:00", "10:00:12", "10:00:20", "10:00:50"};
    auto w = f.makeWindow();
    parts(w).Button10()->Click();
    QCOMPARE(parts(w).Label9()->text(), QStringLiteral("25  10"));
    QCOMPARE(parts(w).Label10()->text(), QStringLiteral("500"));
    QCOMPARE(parts(w).Label11()->text(), QStringLiteral("500"));
    QCOMPARE(parts(w).Label12()->text(), QStringLiteral("500"));
    QCOMPARE(parts(w).SpinEdit2()->value(), 500);
    QCOMPARE(parts(w).speed().Timing_Adjust, 500);
    QCOMPARE(parts(w).speed().Unit_Count, 25);
    // The labels finish with the desired speed, not with the 10 wpm measured by the second run.
    QCOMPARE(parts(w).Label7()->text(), QStringLiteral("20"));
    QCOMPARE(parts(w).Label8()->text(), QStringLiteral("Calibrated"));
    QCOMPARE(parts(w).StatusBar1()->panelText(1), QStringLiteral("20 WPM"));
    QCOMPARE(parts(w).StatusBar1()->panelText(2), QStringLiteral("Calibrated"));

    // A very fast reading is held at the top of the factor box: V1 100, V2 37 gives 1925.
    f.clockTexts = {"10:00:00", "10:00:03", "10:00:10", "10:00:18"};
    // Rewinds the clock so that the new list is read from its first text.
    f.clockReads = 0;
    parts(w).Button10()->Click();
    // 400 * 100 / 20 = 2000 and 1000 * 37 / 20 = 1850, with a mean of 1925. The label shows the
    // computed value, while the box below limits it to 1100.
    QCOMPARE(parts(w).Label12()->text(), QStringLiteral("1925"));
    QCOMPARE(parts(w).SpinEdit2()->value(), 1100);
}

// When no time passes, both runs keep the speed label's "20". The two estimates are then 400 and
// 1000, whose mean is 700, and the measured speed remains 0.
void TstOperator::convergeRunWithSameSecondStamps() {
    OperatorFixture f;
    f.clockTexts = {"10:00:00"};
    auto w = f.makeWindow();
    parts(w).Button10()->Click();
    QCOMPARE(parts(w).Label6()->text(), QStringLiteral("0"));
    QCOMPARE(parts(w).Label9()->text(), QStringLiteral("20  20"));
    QCOMPARE(parts(w).SpinEdit2()->value(), 700);
    QCOMPARE(parts(w).Measured_WPM(), 0.0);
}

void TstOperator::convergeRunWithoutPort() {
    OperatorFixture f;
    // Must be set before the window is built, since that is when the port is opened.
    f.port->failOpen = true;
    f.storeKeyingLine(QStringLiteral("DTR"));
    f.clockTexts = {"10:00:00", "10:00:12", "10:00:20", "10:00:50"};
    auto w = f.makeWindow();
    QCOMPARE(f.dialogs.texts(Kind::PlainMessage).size(), 2);
    parts(w).Calibratewpm1()->trigger();
    // The factor comes from the clock stamps alone, so it is 500 just as with an open port,
    // although no line call was made.
    QCOMPARE(parts(w).SpinEdit2()->value(), 500);
    QCOMPARE(f.port->lineCalls(), QString());
    QCOMPARE(f.dialogs.texts(Kind::Error), QStringList());
}

// Stamps are split at colons, so "10.00.00" yields an empty number and the conversion fails. Both
// stamps are already on screen by then, but seconds, speed and calibration state stay as they were
// and no second run follows.
void TstOperator::clockWithoutSeparatorsEndsTheRun() {
    OperatorFixture f;
    f.clockTexts = {"10.00.00", "10.00.12"};
    auto w = f.makeWindow();
    // A value different from 400, so that the later check shows the converge itself writing its
    // first factor.
    parts(w).SpinEdit2()->setValue(650);
    parts(w).Calibratewpm1()->trigger();
    QCOMPARE(f.dialogs.texts(Kind::Error),
             QStringList{QStringLiteral("'''' is not a valid integer value.")});
    QCOMPARE(parts(w).Label4()->text(), QStringLiteral("10.00.00"));
    QCOMPARE(parts(w).Label5()->text(), QStringLiteral("10.00.12"));
    QCOMPARE(parts(w).Label6()->text(), QString());
    QCOMPARE(parts(w).Label7()->text(), QStringLiteral("20"));
    QCOMPARE(parts(w).Label8()->text(), QStringLiteral("not calibrated"));
    QCOMPARE(parts(w).StatusBar1()->panelText(1), QStringLiteral("w.p.m."));
    QCOMPARE(parts(w).StatusBar1()->panelText(2), QStringLiteral("Not Calibrated"));
    QCOMPARE(parts(w).SpinEdit2()->value(), 400); // the first test run failed
    QCOMPARE(parts(w).speed().Timing_Adjust, 400);
    QCOMPARE(parts(w).Measured_WPM(), 0.0);
}

// Both test runs finish and their speeds are shown; the failure comes when the factor is divided
// by the desired speed of 0. The factor box and the model are therefore left at the second run's
// 1000.
void TstOperator::zeroSpeedEndsTheConverge() {
    OperatorFixture f;
    f.clockTexts = {"10:00:00"};
    auto w = f.makeWindow();
    parts(w).SpinEdit1()->setText(QStringLiteral("0")); // typed, not yet committed
    parts(w).Calibratewpm1()->trigger();
    QCOMPARE(f.dialogs.texts(Kind::Error),
             QStringList{QStringLiteral("Floating point division by zero.")});
    QCOMPARE(parts(w).Label9()->text(), QStringLiteral("20  20"));
    QCOMPARE(parts(w).SpinEdit2()->value(), 1000);
    QCOMPARE(parts(w).speed().Timing_Adjust, 1000);
}

// The menu command, the toolbar button and the first showing of the form all go through Button10,
// so replacing its handler counts the starts without running a calibration.
void TstOperator::convergeTriggers() {
    OperatorFixture f;
    f.clockTexts = {"10:00:00"};
    auto w = f.makeWindow();
    int runs = 0;
    parts(w).Button10()->onClick = [&] { ++runs; };
    parts(w).Calibrate2()->trigger();
    QCOMPARE(runs, 1);
    QTest::mouseClick(parts(w).SpeedButton3(), Qt::LeftButton);
    QCOMPARE(runs, 2);
    parts(w).FormShow();
    QCOMPARE(runs, 3);
}

void TstOperator::ctrlCInKeyboardLineStartsCalibration() {
    OperatorFixture f;
    f.clockTexts = {"10:00:00"};
    auto w = f.makeWindow();
    int runs = 0;
    // Set before the window is shown, because showing it also starts a calibration, which would
    // otherwise really run.
    parts(w).Button10()->onClick = [&] { ++runs; };
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QApplication::setActiveWindow(w.get());
    parts(w).memo1()->setFocus();
    QTest::keyClicks(parts(w).memo1(), QStringLiteral("CQ"));
    // Taken after showing the window, so that the start caused by the showing isn't credited to
    // the shortcut.
    const int before = runs;
    QTest::keyClick(parts(w).memo1(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(runs, before + 1);
    // The shortcut must not change the line: no "C" is typed and the text remains.
    QCOMPARE(parts(w).memo1()->text(), QStringLiteral("CQ"));
}

void TstOperator::firstShowingRunsConverge() {
    OperatorFixture f;
    f.clockTexts = {"10:00:00", "10:00:12", "10:00:20", "10:00:50"};
    auto w = f.makeWindow();
    w->show();
    QCOMPARE(parts(w).SpinEdit2()->value(), 500);
    // Showing it again does not calibrate again.
    w->hide();
    f.clockReads = 0;
    // With a constant clock a second converge would end at 700, so finding 500 afterwards shows
    // that none took place.
    f.clockTexts = {"10:00:00"};
    w->show();
    QCOMPARE(parts(w).SpinEdit2()->value(), 500);
}

QTEST_MAIN(TstOperator)
#include "tst_operator.moc"
