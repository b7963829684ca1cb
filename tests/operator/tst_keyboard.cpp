#include "box_closer.h"
#include "memories/ozocwinputforms.h"
#include "operator/network_dialog.h"
#include "operator_fixture.h"
#include "platform/widgets/serial_setup_dialog.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

using Kind = platform::RecordingDialogPresenter::Kind;

// The window worked from the keyboard alone: Tab reaches every button and Space runs it, F10
// opens the menu bar and the arrow keys and Enter run every menu item, and the memory window
// and both dialogs have a Tab order of their own.
class TstKeyboard : public QObject {
    Q_OBJECT
private slots:
    void buttonsRunFromTheKeyboard_data();
    void buttonsRunFromTheKeyboard();
    void speedArrowsFromTheKeyboard();
    void menuItemsRunFromTheKeyboard_data();
    void menuItemsRunFromTheKeyboard();
    void menuKeyActsFromTheMemoryWindow();
    void helpMenuOpening_data();
    void helpMenuOpening();
    void menuBarKeepsTheFocusWhileOpen_data();
    void menuBarKeepsTheFocusWhileOpen();
    void serialSetupOpensInThePortField();
    void memoryPagesAndLineChoiceFromTheKeyboard();
    void tabOrderOfTheOtherWindows_data();
    void tabOrderOfTheOtherWindows();
};

namespace {

QString nameOf(QWidget* w) {
    return w ? QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name)
             : QStringLiteral("(none)");
}

// Presses Tab until the control named `name` has the focus; false after a whole round.
bool tabTo(const QString& name) {
    for (int i = 0; i < 60; ++i) {
        if (nameOf(QApplication::focusWidget()) == name)
            return true;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return false;
}

// The keys go where the operator's keys go: to an open menu, else to the focused control.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::activePopupWidget();
    if (!target)
        target = QApplication::focusWidget();
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

QMenu* openMenu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// The operator window with its memory window, shown and active, the focus in the keyboard line.
struct Station {
    OperatorFixture f;
    bool dtrStored = [this] {
        f.storeKeyingLine(QStringLiteral("DTR"));
        return true;
    }();
    std::unique_ptr<TcwFm> w = f.makeWindow();
    TkeyerControl memories{*w};
    Station() { f.showActive(*w); }
};

} // namespace

void TstKeyboard::buttonsRunFromTheKeyboard_data() {
    QTest::addColumn<int>("memoryPage"); // -1: the operator window
    QTest::addColumn<QString>("name");
    for (const char* name :
         {"Set Up", "Calibrate", "Mem (keyer memories)", "Save messages and settings",
          "Clear keyboard line", "TUNE", "Send type-ahead", "Clear type-ahead", "Message 1 (F1)",
          "Message 2 (F2)", "Message 3 (F3)", "Message 4 (F4)", "Message 5 (F5)", "Message 6 (F6)",
          "Message 7 (F7)", "Send call sign (S)", "Serial#"})
        QTest::addRow("operator: %s", name) << -1 << QString::fromLatin1(name);
    for (const char* name : {"LOAD", "SAVE", "Close"})
        QTest::addRow("memories: %s", name) << 0 << QString::fromLatin1(name);
    QTest::addRow("memories, Other: Save keying line") << 1 << QStringLiteral("Save keying line");
}

// Each button is reached by Tab from where the operator starts (the keyboard line, or the
// memory window's page tabs, Right showing the page "Other") and runs once on Space.
void TstKeyboard::buttonsRunFromTheKeyboard() {
    QFETCH(int, memoryPage);
    QFETCH(QString, name);
    Station s;
    if (memoryPage >= 0) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_M, Qt::ControlModifier);
        QVERIFY(QTest::qWaitForWindowActive(&s.memories));
        QVERIFY(tabTo("Keyer Memories"));
        for (int i = 0; i < memoryPage; ++i)
            press(Qt::Key_Right);
    }
    QVERIFY2(tabTo(name), qPrintable(nameOf(QApplication::focusWidget())));
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    QVERIFY(button);
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    press(Qt::Key_Space);
    QCOMPARE(clicks.count(), 1);
}

// The speed box's arrows act from its text box through the Up and Down keys.
void TstKeyboard::speedArrowsFromTheKeyboard() {
    Station s;
    QVERIFY(tabTo("Speed (wpm)"));
    press(Qt::Key_Up);
    QCOMPARE(parts(s.w).SpinEdit1()->value(), 21);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    QCOMPARE(parts(s.w).SpinEdit1()->value(), 19);
}

void TstKeyboard::menuItemsRunFromTheKeyboard_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("item");
    const char* const items[][2] = {
        {"File", "Exit"},
        {"Configure", "Configure Serial Port"},
        {"Configure", "Setup"},
        {"Configure", "Network Keying"},
        {"Calibrate", "Calibrate wpm"},
        {"Short-Cuts", "Send Msg #1"},
        {"Short-Cuts", "Send Msg #6"},
        {"Short-Cuts", "Send Callsign"},
        {"Short-Cuts", "Calibrate"},
        {"Short-Cuts", "Save Messages and Settings"},
        {"Short-Cuts", "Show Memory Slots"},
        {"Short-Cuts", "Clear CW Keyboard"},
        {"Short-Cuts", "Clear Type Ahead"},
        {"Help", "Help"},
        {"About", "About"},
    };
    for (const auto& [menu, item] : items)
        QTest::addRow("%s > %s", menu, item)
            << QString::fromLatin1(menu) << QString::fromLatin1(item);
}

// F10 opens "File"; Right moves to the menu, Down to the item, and Enter runs it once. A dialog
// the item opens is closed again.
void TstKeyboard::menuItemsRunFromTheKeyboard() {
    QFETCH(QString, menu);
    QFETCH(QString, item);
    Station s;
    QObject boxes;
    whenBoxOpens(&boxes, [](QWidget*) {});
    press(Qt::Key_F10);
    QVERIFY(openMenu());
    QCOMPARE(openMenu()->title(), QStringLiteral("File"));
    for (int i = 0; i < 10 && openMenu() && openMenu()->title() != menu; ++i)
        press(Qt::Key_Right);
    QVERIFY(openMenu());
    QCOMPARE(openMenu()->title(), menu);
    for (int i = 0;
         i < 20 && (!openMenu()->activeAction() || openMenu()->activeAction()->text() != item); ++i)
        press(Qt::Key_Down);
    QAction* action = openMenu()->activeAction();
    QVERIFY(action);
    QCOMPARE(action->text(), item);
    QSignalSpy runs(action, &QAction::triggered);
    press(Qt::Key_Return);
    QTRY_COMPARE(runs.count(), 1);
    QVERIFY(!openMenu());
}

// Opening the "Help" menu shows the help text at once (a click on its title, a screen reader's
// "show menu"), and its item then does nothing. Left and Right move across the menu bar and open
// each menu they pass: the Help menu they pass opens without the box, and its item "Help" shows
// the text.
void TstKeyboard::helpMenuOpening_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("boxesAtOpening");
    QTest::addColumn<int>("boxesAfterItem");
    QTest::newRow("Right from File") << "right" << 0 << 1;
    QTest::newRow("Left from File, past About") << "left" << 0 << 1;
    QTest::newRow("mouse click on the title") << "click" << 1 << 1;
    QTest::newRow("screen reader's show menu") << "show menu" << 1 << 1;
}

void TstKeyboard::helpMenuOpening() {
    QFETCH(QString, route);
    QFETCH(int, boxesAtOpening);
    QFETCH(int, boxesAfterItem);
    Station s;
    QMenuBar* bar = s.w->menuBar();
    QAction* title = parts(s.w).Help1()->menuAction();
    s.f.dialogs.shown.clear();
    if (route == "click") {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
    } else if (route == "show menu") {
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(bar)->child(
            static_cast<int>(bar->actions().indexOf(title)));
        QVERIFY(item && item->actionInterface());
        item->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    } else {
        press(Qt::Key_F10);
        QVERIFY(openMenu());
        const int key = route == "right" ? Qt::Key_Right : Qt::Key_Left;
        for (int i = 0; i < 10 && openMenu() && openMenu() != parts(s.w).Help1(); ++i) {
            QCOMPARE(s.f.dialogs.shown.size(), 0); // no menu passed on the way shows a box
            press(key);
        }
    }
    QTRY_COMPARE(openMenu(), parts(s.w).Help1());
    QCOMPARE(s.f.dialogs.texts(Kind::Message).size(), boxesAtOpening);
    press(Qt::Key_Down);
    QCOMPARE(openMenu()->activeAction(), parts(s.w).Help2());
    QSignalSpy runs(parts(s.w).Help2(), &QAction::triggered);
    press(Qt::Key_Return);
    QTRY_COMPARE(runs.count(), 1);
    QCOMPARE(s.f.dialogs.texts(Kind::Message).size(), boxesAfterItem);
    for (const auto& box : s.f.dialogs.shown)
        QCOMPARE(box.title, QStringLiteral("Help"));
    // Opened again by a click after it closed: the box, and the item does nothing.
    s.f.dialogs.shown.clear();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
    QTRY_COMPARE(openMenu(), parts(s.w).Help1());
    QCOMPARE(s.f.dialogs.shown.size(), 1);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    QTRY_VERIFY(!openMenu());
    QCOMPARE(s.f.dialogs.shown.size(), 1);
}

// The memory window has no menu bar: F10 there opens the operator window's.
void TstKeyboard::menuKeyActsFromTheMemoryWindow() {
    Station s;
    s.memories.show();
    s.memories.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s.memories));
    press(Qt::Key_F10);
    QVERIFY(openMenu());
    QCOMPARE(openMenu()->title(), QStringLiteral("File"));
    press(Qt::Key_Escape);
}

namespace {

// Counts the controls other than `bar` that take the focus.
struct FocusCounter : QObject {
    QWidget* bar;
    int count = 0;
    explicit FocusCounter(QWidget* menuBar) : bar(menuBar) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::FocusIn && watched != bar && watched->isWidgetType())
            ++count;
        return false;
    }
};

} // namespace

// While the menus are open the menu bar keeps the focus: moving from menu to menu with Left and
// Right never gives it back to a control of the window (a screen reader would read that control).
// Escape gives it back to the control that had it, in the window where F10 was pressed.
void TstKeyboard::menuBarKeepsTheFocusWhileOpen_data() {
    QTest::addColumn<bool>("fromMemoryWindow");
    QTest::newRow("operator window") << false;
    QTest::newRow("memory window") << true;
}

void TstKeyboard::menuBarKeepsTheFocusWhileOpen() {
    QFETCH(bool, fromMemoryWindow);
    Station s;
    QWidget* before = parts(s.w).Edit2();
    if (fromMemoryWindow) {
        s.memories.show();
        s.memories.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.memories));
        before = s.memories.Edit13;
    }
    before->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), before);
    FocusCounter counter(s.w->menuBar());
    qApp->installEventFilter(&counter);
    press(Qt::Key_F10);
    QVERIFY(openMenu());
    // From the memory window the operator window becomes the active one (in its own time).
    QVERIFY(QTest::qWaitForWindowActive(s.w.get()));
    const QStringList titles = {"Configure", "Calibrate", "Short-Cuts", "Calibrate", "Configure"};
    for (int i = 0; i < titles.size(); ++i) {
        press(i < 3 ? Qt::Key_Right : Qt::Key_Left);
        QCoreApplication::processEvents();
        QVERIFY(openMenu());
        QCOMPARE(openMenu()->title(), titles.at(i));
        QCOMPARE(s.w->focusWidget(), s.w->menuBar());
    }
    qApp->removeEventFilter(&counter);
    QCOMPARE(counter.count, 0);
    press(Qt::Key_Escape);
    QTRY_VERIFY(!openMenu());
    QTRY_COMPARE(QApplication::focusWidget(), before);
    // The operator window's own focus has left the menu bar too.
    QVERIFY(s.w->focusWidget() != s.w->menuBar());
}

// The setup dialog opens in the port field, which shows the port in force.
void TstKeyboard::serialSetupOpensInThePortField() {
    Station s;
    platform::SerialSetupDialog dialog(parts(s.w).ComPort1()->settings(),
                                       {{"COM1", "/dev/ttyS0", "16550A"}});
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(QApplication::focusWidget(), dialog.portField());
    QCOMPARE(dialog.portField()->text(), parts(s.w).ComPort1()->settings().port);
}

// In the memory window Right on the page tabs shows "Other", and Down on the line choice
// chooses "COM RTS" as a click does.
void TstKeyboard::memoryPagesAndLineChoiceFromTheKeyboard() {
    Station s;
    s.memories.show();
    s.memories.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s.memories));
    QVERIFY(tabTo("Keyer Memories"));
    press(Qt::Key_Right);
    QCOMPARE(s.memories.PageControl1->currentIndex(), 1);
    QVERIFY(tabTo("COM DTR"));
    press(Qt::Key_Down);
    QCOMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("COM RTS"));
    QCOMPARE(s.memories.RadioGroup1->itemIndex(), 1);
    QCOMPARE(parts(s.w).Keying_Line(), QStringLiteral("RTS"));
}

void TstKeyboard::tabOrderOfTheOtherWindows_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("order");
    QStringList memories = {"Keyer Memories"};
    for (const char letter : QByteArray("ABCDEFGH"))
        memories << QStringLiteral("Memory %1 name").arg(letter)
                 << QStringLiteral("Memory %1 message").arg(letter);
    memories << "LOAD"
             << "SAVE"
             << "Own call sign"
             << "Close";
    QTest::newRow("memories, Keyer Memories") << "memories" << memories;
    QTest::newRow("memories, Other")
        << "memories, Other" << QStringList{"Other", "COM DTR", "Save keying line", "Close"};
    QTest::newRow("serial setup") << "serial setup"
                                  << QStringList{"Serial ports", "Port",      "Bit rate",
                                                 "Data bits",    "Stop bits", "Parity",
                                                 "Flow control", "OK",        "Cancel"};
    QTest::newRow("network keying")
        << "network keying"
        << QStringList{"Accept CW from programs on this computer (UDP)", "Port", "OK", "Cancel"};
}

// Tab walks each window in this order from its first control and comes back to it.
void TstKeyboard::tabOrderOfTheOtherWindows() {
    QFETCH(QString, window);
    QFETCH(QStringList, order);
    Station s;
    platform::SerialSetupDialog serialSetup(parts(s.w).ComPort1()->settings(),
                                            {{"COM1", "/dev/ttyS0", "16550A"}});
    NetworkKeyingDialog networkKeying({false, 6789});
    QWidget* shown = &s.memories;
    if (window == "serial setup")
        shown = &serialSetup;
    else if (window == "network keying")
        shown = &networkKeying;
    else if (window == "memories, Other")
        s.memories.PageControl1->setCurrentIndex(1);
    shown->show();
    shown->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(shown));
    QVERIFY2(tabTo(order.first()), qPrintable(nameOf(QApplication::focusWidget())));
    QStringList walked;
    for (int i = 0; i < order.size(); ++i) {
        walked << nameOf(QApplication::focusWidget());
        press(Qt::Key_Tab);
    }
    QCOMPARE(walked, order);
    QCOMPARE(nameOf(QApplication::focusWidget()), order.first());
}

QTEST_MAIN(TstKeyboard)
#include "tst_keyboard.moc"
