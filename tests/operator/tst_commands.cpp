/*
 * Drives the operator's main window the way a user would, through menu actions, toolbar buttons
 * and key presses, and checks the effects: boxes shown, clipboard text, settings written, serial
 * port events. Apart from the plain text comparison, each test creates an OperatorFixture first
 * and then a window that depends on it; tests of the memory window then build a TkeyerControl on
 * that window, so destruction runs in the reverse order. The fixture records dialogs and port
 * traffic, and tests clear those records just before the step they measure. Tests that type
 * shortcuts first make a window active, because Qt matches shortcuts against the active window.
 */
#include "box_closer.h"
#include "memories/ozocwinputforms.h"
#include "operator/texts.h"
#include "operator_fixture.h"
#include "platform/widgets/serial_setup_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

#include <functional>

using Kind = platform::RecordingDialogPresenter::Kind;
using Command = std::function<void(TcwFm&)>;
// QTest::addColumn stores test data by meta-type, so Command must be declared as one before
// boxCommands_data() uses it as a column. The macro has to stay outside any namespace or class.
Q_DECLARE_METATYPE(Command)

// The main menu and its shortcuts, the help, about and setup boxes, the toolbar's commands and the
// keyer memory window's show, hide and save.
class TstCommands : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs a slot once per row of the table filled by the slot of the same name with _data
    // added. Renaming one of such a pair without the other leaves QFETCH without its columns.
    void boxTexts_data();
    void boxTexts();
    void boxCommands_data();
    void boxCommands();
    void exitButtonDoesNotExit();
    void helpItemDoesNothing();
    void clearItemsDoNothing();
    void mainMenu();
    void shortcutsActFromEitherWindow();
    void memButtonShowsAndHides();
    void ctrlMTwiceShowsThenHides();
    void ctrlMInMemoryWindowHidesIt();
    void saveWhetherShownOrNot_data();
    void saveWhetherShownOrNot();
    void ctrlCInTextBoxStartsCalibration_data();
    void ctrlCInTextBoxStartsCalibration();
    void shortcutsIgnoredWhileBoxIsOpen();
    void serialSetupOkWithPortThatCannotOpen();
};

namespace {

// Matches the caption exactly, so a changed caption, even by a mnemonic ampersand, gives nullptr.
// The menu returned is the one owned by the matching menu bar entry, so callers can compare it by
// identity.
QMenu* menuOf(TcwFm& w, const QString& title) {
    for (QAction* a : w.menuBar()->actions())
        if (a->text() == title)
            return a->menu();
    return nullptr;
}

} // namespace

// Byte for byte: lines joined by line feed then carriage return, spaces as they are.
void TstCommands::boxTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // Adjacent literals are joined without anything between them, so the source line breaks add
    // nothing to the text. A double "\n\r\n\r" is an empty line in the box, and the trailing
    // spaces before a break count too.
    QTest::newRow("setup") << texts::setupText()
                           << QByteArray("This tool can be used to key many transceivers.  Either "
                                         "the DTR or RTS pin is switched based \n\r\n\r"
                                         "on software selection on a second com port   \n\r"
                                         "using simple circuits available on the web.\n\r"
                                         "Use the circuit to replace the rig hand CW key.");
    QTest::newRow("help") << texts::helpText()
                          << QByteArray("This tool can be used to key many transceivers.  Either "
                                        "the DTR or RTS pin \n\r"
                                        "of a COM (Serial) port is switched based on software "
                                        "selection on a second \n\r"
                                        "com port using simple circuits available on the web. Use "
                                        "the circuit to\n\r"
                                        "replace the rig hand CW key. Use Configure to select the "
                                        "port.");
    QTest::newRow("about") << texts::aboutText()
                           << QByteArray("                                  vuzAZ\n\r\n\r"
                                         " At present, this is a simple memory keyer/keyboard.");
    QTest::newRow("not available")
        << texts::featureNotAvailableText() << QByteArray(" Feature not available yet.");
}

void TstCommands::boxTexts() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    // Latin-1 gives one byte per character, so a lost space or a "\r\n" in place of "\n\r" fails
    // here although the box would look much the same.
    QCOMPARE(text.toLatin1(), bytes);
}

void TstCommands::boxCommands_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // Takes the accessor of a button, not the button itself, because no window exists while the
    // table is being filled. The accessor is captured by value and applied to whichever window the
    // test passes in later.
    const auto click = [](platform::SpeedButton*& (WindowParts::*button)()) {
        return Command([button](TcwFm& w) {
            WindowParts p = parts(w);
            QTest::mouseClick((p.*button)(), Qt::LeftButton);
        });
    };
    QTest::newRow("Configure > Setup")
        << Command([](TcwFm& w) { parts(w).setup1()->trigger(); }) << "Help" << texts::setupText();
    // This box belongs to the opening of the menu, not to an item in it. Emitting the signal by
    // hand runs the handler without a popup having to appear.
    QTest::newRow("opening Help") << Command([](TcwFm& w) { emit parts(w).Help1()->aboutToShow(); })
                                  << "Help" << texts::helpText();
    QTest::newRow("About > About") << Command([](TcwFm& w) { parts(w).About2()->trigger(); })
                                   << "About vuzAZ" << texts::aboutText();
    QTest::newRow("yellow picture") << click(&WindowParts::SpeedButton1) << "About vuzAZ"
                                    << " Feature not available yet.";
    QTest::newRow("left arrow") << click(&WindowParts::SpeedButton2) << "About vuzAZ"
                                << " Feature not available yet.";
    // The EXIT button gives the same placeholder box as the two rows above;
    // exitButtonDoesNotExit() checks that the window survives the click.
    QTest::newRow("EXIT") << click(&WindowParts::SpeedButton7) << "About vuzAZ"
                          << " Feature not available yet.";
}

void TstCommands::boxCommands() {
    QFETCH(Command, command);
    QFETCH(QString, title);
    QFETCH(QString, text);
    OperatorFixture f;
    auto w = f.makeWindow();
    // Drops whatever was recorded while the window was being built, so that the count below covers
    // the command alone.
    f.dialogs.shown.clear();
    command(*w);
    // The size is compared first because a failed QCOMPARE leaves the test, which keeps the index
    // 0 below within range.
    QCOMPARE(f.dialogs.shown.size(), 1);
    QCOMPARE(f.dialogs.shown[0].kind, Kind::Message);
    QCOMPARE(f.dialogs.shown[0].title, title);
    QCOMPARE(f.dialogs.shown[0].text, text);
}

void TstCommands::exitButtonDoesNotExit() {
    OperatorFixture f;
    auto w = f.makeWindow();
    int saves = 0;
    // Replaces the window's save callback with a counter, so a save set off by the click would
    // show up as a number other than 0.
    parts(w).saveKeyerSettings() = [&] { ++saves; };
    f.showActive(*w);
    QTest::mouseClick(parts(w).SpeedButton7(), Qt::LeftButton);
    QVERIFY(w->isVisible());
    QCOMPARE(saves, 0);
    QVERIFY(!QFile::exists(f.path("TYLOcwport.cfg")));
}

// Triggering the item does not emit the menu's aboutToShow, which is what brings up the help box,
// so nothing at all may be recorded here.
void TstCommands::helpItemDoesNothing() {
    OperatorFixture f;
    auto w = f.makeWindow();
    f.dialogs.shown.clear();
    parts(w).Help2()->trigger();
    QVERIFY(f.dialogs.shown.isEmpty());
}

void TstCommands::clearItemsDoNothing() {
    OperatorFixture f;
    auto w = f.makeWindow();
    parts(w).memo1()->setText(QStringLiteral("CQ"));
    parts(w).Memo3()->setText(QStringLiteral("TEST"));
    // Cleared after the texts are set, so that the empty list of line calls below speaks only for
    // the two menu items.
    f.port->clear();
    parts(w).ClearCWKeyboard1()->trigger();
    parts(w).ClearTypeAhead1()->trigger();
    QCOMPARE(parts(w).memo1()->text(), QStringLiteral("CQ"));
    QCOMPARE(parts(w).Memo3()->text(), QStringLiteral("TEST"));
    QCOMPARE(f.port->lineCalls(), QString());
}

// Every menu and item in order, separators as "-", shortcuts after the caption.
void TstCommands::mainMenu() {
    OperatorFixture f;
    auto w = f.makeWindow();
    QStringList items;
    // Each top-level entry is expected to own a menu: its menu() is used without a check for null.
    for (QAction* m : w->menuBar()->actions()) {
        items << QStringLiteral("[%1]").arg(m->text());
        for (QAction* a : m->menu()->actions()) {
            // Separators are tested first, as they carry no caption. An item captioned "Transmit
            // Off" with Ctrl+T becomes "Transmit Off Ctrl+T"; toString() uses the portable form by
            // default, so the text does not vary with the platform or language.
            if (a->isSeparator())
                items << QStringLiteral("-");
            else if (a->shortcut().isEmpty())
                items << a->text();
            else
                items << a->text() + QLatin1Char(' ') + a->shortcut().toString();
        }
    }
    // The extra parentheses keep the preprocessor from splitting the braced list into macro
    // arguments at its commas.
    QCOMPARE(items, (QStringList{"[File]",
                                 "Exit",
                                 "[Configure]",
                                 "Configure Serial Port",
                                 "Setup",
                                 "Network Keying",
                                 "WinKeyer Port",
                                 "Keying Polarity",
                                 "Timing",
                                 "Sidetone",
                                 "Transmit Off Ctrl+T",
                                 "[Calibrate]",
                                 "Calibrate wpm",
                                 "[Short-Cuts]",
                                 "Stop Sending Esc",
                                 "-",
                                 "Send Msg #1 F1",
                                 "Send Msg #2 F2",
                                 "Send Msg #3 F3",
                                 "Send Msg #4 F4",
                                 "Send Msg #5 F5",
                                 "Send Msg #6 F6",
                                 "Send Callsign F7",
                                 "-",
                                 "Calibrate Ctrl+C",
                                 "-",
                                 "Save Messages and Settings Ctrl+S",
                                 "-",
                                 "Show Memory Slots Ctrl+M",
                                 "-",
                                 "Clear CW Keyboard",
                                 "Clear Type Ahead",
                                 "[Help]",
                                 "Help",
                                 "[About]",
                                 "About"}));
    QCOMPARE(menuOf(*w, "Help"), parts(w).Help1());
}

// Checks the shortcut context instead of pressing keys. An application shortcut fires whichever of
// the program's windows is active, while Qt's default context would limit it to the window that
// owns the action, and the keys would be dead in the memory window.
void TstCommands::shortcutsActFromEitherWindow() {
    OperatorFixture f;
    auto w = f.makeWindow();
    for (QAction* a :
         {parts(w).SendMsg11(), parts(w).SendMsg21(), parts(w).SendMsg31(), parts(w).SendMsg41(),
          parts(w).SendMsg51(), parts(w).SendMsg61(), parts(w).SendCallsign1(),
          parts(w).Calibrate2(), parts(w).SaveMessagesandSettings1(), parts(w).ShowMemorySlots1()})
        QCOMPARE(a->shortcutContext(), Qt::ApplicationShortcut);
}

void TstCommands::memButtonShowsAndHides() {
    OperatorFixture f;
    auto w = f.makeWindow();
    // Built on the operator window and declared after it, so it is destroyed first. It starts out
    // hidden, which the toggle checks below depend on.
    TkeyerControl keyerControl(*w);
    f.showActive(*w);
    QVERIFY(keyerControl.isHidden());
    QTest::mouseClick(parts(w).BitBtn1(), Qt::LeftButton);
    QVERIFY(keyerControl.isVisible());
    QTest::mouseClick(parts(w).BitBtn1(), Qt::LeftButton);
    QVERIFY(keyerControl.isHidden());
}

void TstCommands::ctrlMTwiceShowsThenHides() {
    OperatorFixture f;
    auto w = f.makeWindow();
    TkeyerControl keyerControl(*w);
    f.showActive(*w);
    parts(w).memo1()->setFocus();
    QTest::keyClick(parts(w).memo1(), Qt::Key_M, Qt::ControlModifier);
    QVERIFY(keyerControl.isVisible());
    // Showing the memory window may take the activation away, so the operator window is made
    // active again before the second key press.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QTest::keyClick(parts(w).memo1(), Qt::Key_M, Qt::ControlModifier);
    QVERIFY(keyerControl.isHidden());
    // The shortcut must consume the key: no letter may end up in the text box that had the focus.
    QCOMPARE(parts(w).memo1()->text(), QString());
}

void TstCommands::ctrlMInMemoryWindowHidesIt() {
    OperatorFixture f;
    auto w = f.makeWindow();
    TkeyerControl keyerControl(*w);
    f.showActive(*w);
    parts(w).BitBtn1Click();
    keyerControl.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&keyerControl));
    keyerControl.Edit13->setFocus();
    // The key goes to a field of the memory window although the action belongs to the operator
    // window, so this works only with the application-wide context checked in
    // shortcutsActFromEitherWindow().
    QTest::keyClick(keyerControl.Edit13, Qt::Key_M, Qt::ControlModifier);
    QVERIFY(keyerControl.isHidden());
}

void TstCommands::saveWhetherShownOrNot_data() {
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("byKey");
    QTest::newRow("Ctrl+S, memory window hidden") << false << true;
    QTest::newRow("Ctrl+S, memory window shown") << true << true;
    QTest::newRow("floppy disk, memory window hidden") << false << false;
}

void TstCommands::saveWhetherShownOrNot() {
    QFETCH(bool, shown);
    QFETCH(bool, byKey);
    OperatorFixture f;
    auto w = f.makeWindow();
    TkeyerControl keyerControl(*w);
    f.showActive(*w);
    if (shown)
        parts(w).BitBtn1Click();
    // Set whether or not the window is shown, because a save has to read the fields of a hidden
    // memory window as well.
    keyerControl.Edit13->setText(QStringLiteral("QZ5XUV/P"));
    // No file may exist yet; otherwise the read below could succeed on an old one and prove
    // nothing about this save.
    QVERIFY(!QFile::exists(f.path("TYLOcw.cfg")));
    if (byKey) {
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(parts(w).memo1(), Qt::Key_S, Qt::ControlModifier);
    } else {
        QTest::mouseClick(parts(w).SpeedButton6(), Qt::LeftButton);
    }
    QStringList lines;
    QVERIFY(settings::readLines(f.path("TYLOcw.cfg"), 15, lines));
    // The index counts from 0, so 12 is the thirteenth line, which holds Edit13. value() returns
    // an empty string for a missing line, so a short file fails the comparison instead of reading
    // out of range.
    QCOMPARE(lines.value(12), QStringLiteral("QZ5XUV/P"));
    // Saving must leave the memory window as it was, neither opening nor closing it.
    QCOMPARE(keyerControl.isVisible(), shown);
}

// Ctrl+C in a text box copies the selected text and starts nothing; with nothing selected there
// is nothing to copy, and it starts the calibration (the menu's Calibrate) and copies nothing.
void TstCommands::ctrlCInTextBoxStartsCalibration_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("selected");
    // Four boxes with two rows each make eight runs. The names are matched as strings in the test,
    // where a name that is not listed falls through to the memory window's branch.
    for (const char* box : {"memo1", "Edit2", "memory Edit13", "SpinEdit4"}) {
        QTest::addRow("%s, text selected: copies", box) << QString::fromLatin1(box) << true;
        QTest::addRow("%s, nothing selected: calibrates", box) << QString::fromLatin1(box) << false;
    }
}

void TstCommands::ctrlCInTextBoxStartsCalibration() {
    QFETCH(QString, box);
    QFETCH(bool, selected);
    OperatorFixture f;
    auto w = f.makeWindow();
    TkeyerControl keyerControl(*w);
    f.showActive(*w);
    int runs = 0;
    // Counts calibration starts in place of running one, so the test needs no keying and sees
    // exactly how often the shortcut got through.
    parts(w).Button10()->onClick = [&] { ++runs; };
    QWidget* target = nullptr;
    QString shown;
    if (box == QLatin1String("memo1")) {
        parts(w).memo1()->setText(QStringLiteral("CQ"));
        if (selected)
            parts(w).memo1()->selectAll();
        target = parts(w).memo1();
        shown = parts(w).memo1()->text();
    } else if (box == QLatin1String("Edit2")) {
        parts(w).Edit2()->setText(QStringLiteral("DE QZ5XUV"));
        selected ? parts(w).Edit2()->selectAll() : parts(w).Edit2()->deselect();
        target = parts(w).Edit2();
        shown = parts(w).Edit2()->text();
    } else if (box == QLatin1String("SpinEdit4")) {
        parts(w).SpinEdit4()->setValue(17);
        // The spin box's inner line edit holds the selection and receives the keys, so it is the
        // target, not the spin box itself.
        QLineEdit* editor = parts(w).SpinEdit4()->editor();
        selected ? editor->selectAll() : editor->deselect();
        target = editor;
        shown = editor->text();
    } else {
        parts(w).BitBtn1Click();
        keyerControl.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&keyerControl));
        keyerControl.Edit13->setText(QStringLiteral("QZ5XUV"));
        selected ? keyerControl.Edit13->selectAll() : keyerControl.Edit13->deselect();
        target = keyerControl.Edit13;
        shown = keyerControl.Edit13->text();
    }
    target->setFocus();
    // A known marker tells "nothing copied" apart from a copy. With "CQ" selected in memo1 the
    // test expects 0 runs and "CQ" on the clipboard; with nothing selected, 1 run and "before".
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(runs, selected ? 0 : 1);
    QCOMPARE(QApplication::clipboard()->text(), selected ? shown : QStringLiteral("before"));
}

// While a real modal box is open, F1, Ctrl+C, Ctrl+S and Ctrl+M do nothing, whether typed in the
// box or in the operator window; the same keys act once the box is closed.
void TstCommands::shortcutsIgnoredWhileBoxIsOpen() {
    OperatorFixture f;
    // A real presenter is needed because only a real modal box blocks input to the other windows.
    // It is declared before the window, which holds a pointer to it, and so outlives it.
    platform::QtDialogPresenter boxes;
    OperatorServices seams = f.seams();
    seams.dialogs = &boxes;
    TcwFm w(std::move(seams));
    OperatorFixture::makeFast(w);
    f.showActive(w);
    int runs = 0;
    // The four keys end in the click handlers of these three buttons and of SpeedButton6 below.
    // All are replaced by one counter, so a full round of typeKeys() adds 4 when the shortcuts
    // act.
    for (platform::Button* b : {parts(w).Button11(), parts(w).Button10(), parts(w).BitBtn1()})
        b->onClick = [&] { ++runs; };
    parts(w).SpeedButton6()->onClick = [&] { ++runs; };
    parts(w).memo1()->setFocus();
    const auto typeKeys = [](QWidget* target) {
        QTest::keyClick(target, Qt::Key_F1);
        QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_M, Qt::ControlModifier);
    };

    // Starts at -1 so that the comparison with 0 fails if the callback never ran.
    int runsWhileOpen = -1;
    bool boxSeen = false;
    // Registered before the trigger, because the box runs its own event loop inside trigger() and
    // the keys must be typed from there. Results are kept in variables and checked afterwards,
    // since a QVERIFY in the lambda would leave only the lambda.
    whenBoxOpens(&w, [&](QWidget* box) {
        boxSeen = QTest::qWaitForWindowActive(box);
        typeKeys(box);
        typeKeys(parts(w).memo1());
        runsWhileOpen = runs;
    });
    parts(w).About2()->trigger();
    QVERIFY(boxSeen);
    QCOMPARE(runsWhileOpen, 0);

    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    typeKeys(parts(w).memo1());
    QCOMPARE(runs, 4);
}

void TstCommands::serialSetupOkWithPortThatCannotOpen() {
    OperatorFixture f;
    auto w = f.makeWindow();
    QVERIFY(parts(w).ComPort1()->Connected());
    f.dialogs.shown.clear();
    f.port->clear();
    // Set only now, after the window has opened its port, so that just the reopening from the
    // setup dialog fails.
    f.port->failOpen = true;
    whenBoxOpens(w.get(), [](QWidget* box) {
        // The helper hands over a plain QWidget, so the cast also proves that the box that opened
        // is the serial setup dialog.
        auto* dialog = dynamic_cast<platform::SerialSetupDialog*>(box);
        QVERIFY(dialog);
        dialog->portField()->setText(QStringLiteral("ttyUSB9"));
        QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    parts(w).Configure2()->trigger();
    // The chosen name is kept even though the port could not be opened, and the old connection is
    // gone: the port was closed before the new one was tried.
    QCOMPARE(parts(w).ComPort1()->settings().port, QStringLiteral("ttyUSB9"));
    QVERIFY(!parts(w).ComPort1()->Connected());
    QCOMPARE(f.port->events.size(), 2); // close, open
    QCOMPARE(f.port->events[1].port, QStringLiteral("ttyUSB9"));
    // Told, not left to find out on the air: keying on a port that is not open does nothing.
    QCOMPARE(f.dialogs.shown.size(), 1);
    QVERIFY(f.dialogs.shown.first().text.startsWith(
        "The Comport you are attempting to access is in use or is not available."));
}

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstCommands)
#include "tst_commands.moc"
