/*
 * Reads the operator window, the memory window and two dialogs through Qt's accessibility
 * interfaces, as a screen reader would, and compares roles, names, descriptions and values with
 * tables. The struct Windows builds all four on one fixture and finds a control by window and
 * designer name; the tests that need a certain port, clock or stored line build the operator
 * window themselves. Two kinds of output are caught through watchers: accessibility events by
 * Announcements, and spoken texts by platform::watchSaid. A watcher is set only after the windows
 * exist and is taken away again before the data it fills is gone.
 */
#include "keyer/keyed_speed.h"
#include "memories/ozocwinputforms.h"
#include "operator/network_dialog.h"
#include "operator_fixture.h"
#include "platform/widgets/accessibility.h"
#include "platform/widgets/serial_setup_dialog.h"
#include "platform/widgets/status_bar.h"
#include "settings/keying_interface_settings.h"
#include "settings/serial_settings.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <chrono>

// What a screen reader reads of the two windows and the two dialogs: the accessible name, role,
// description and value of each control, and no control of a window left without a name.
class TstAccessibility : public QObject {
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void everyControlHasAName_data();
    void everyControlHasAName();
    void namesFollowCaptionsAndValues();
    void messageButtonNames_data();
    void messageButtonNames();
    void spinBoxValues_data();
    void spinBoxValues();
    void spinBoxValueChanges_data();
    void spinBoxValueChanges();
    void tuneStateFollowsTheHold_data();
    void tuneStateFollowsTheHold();
    void comboBoxValues_data();
    void comboBoxValues();
    void whatCanBeKeyedIsRead_data();
    void whatCanBeKeyedIsRead();
    void changesAreSaid_data();
    void changesAreSaid();
    void speedWarningIsSaidAndTheSpeedRead();
};

namespace {

// Both windows and both dialogs on one recording operator window. The controls are looked up
// by their designer names ("SpinEdit1.up" is a spin box's up arrow, "StatusBar1.3" a panel).
struct Windows {
    // Members are made in the order they are declared, and that order matters: the fixture gives
    // the folder, the next member writes the settings file into it, and only then are the windows
    // made that read it. Destruction runs the other way, so the fixture goes last.
    OperatorFixture f;
    // Memory names and texts, read by the memory window's LOAD at its creation.
    bool stored = [this] {
        // The lines are the six messages of A to F, their six names, the own call sign and two
        // numbers. names_data() expects these very texts, so a change here needs one there.
        settings::writeLines(f.path("TYLOcw.cfg"),
                             {"CQ CQ DE QZ5XUV", "QRZ?", "RIG IS TS2000", "NAME IS ORLAN",
                              "TU NR %", "QZ5XUV", "CQ", "QRZ", "RIG", "NAME", "NR", "CALL",
                              "QZ5XUV", "20", "400"});
        // The value itself means nothing; the member exists so that the write happens between the
        // making of the fixture and that of the operator window.
        return true;
    }();
    std::unique_ptr<TcwFm> w = f.makeWindow();
    TkeyerControl memories{*w};
    // The port list is passed in, so the dialog does not depend on the ports of the computer that
    // runs the test. Neither dialog has a parent, so this struct alone destroys them.
    platform::SerialSetupDialog serialSetup{
        parts(w).ComPort1()->settings(), {{"COM1", "/dev/ttyS0", "16550A"}}, nullptr};
    // The port number is the value that names_data() expects in the port box.
    NetworkKeyingDialog networkKeying{{false, 6789}, nullptr};

    // Any name not matched above the last line gives the network dialog, so a misspelt window
    // shows up only through the wrong control or name.
    QWidget* window(const QString& name) {
        if (name == "operator")
            return w.get();
        if (name == "memories")
            return &memories;
        if (name == "serial setup")
            return &serialSetup;
        return &networkKeying;
    }

    // Passes the name to the lookup of its window. The lookups that end in a table return null for
    // an unknown name, which names() checks before it reads anything.
    QWidget* control(const QString& window, const QString& name) {
        if (window == "operator")
            return operatorControl(name);
        if (window == "memories")
            return memoryControl(name);
        if (window == "serial setup")
            return serialSetupControl(name);
        return networkKeyingControl(name);
    }

    // A name is cut at the dot: "StatusBar1.3" is the fourth label of the bar, and "SpinEdit1.up"
    // an arrow. A plain "StatusBar1" has a single piece and goes on to the general lookup at the
    // end.
    QWidget* operatorControl(const QString& name) {
        const QStringList pieces = name.split('.');
        if (pieces.first() == "StatusBar1" && pieces.size() == 2)
            return parts(w).StatusBar1()->findChildren<QLabel*>().value(pieces.at(1).toInt());
        // A spin box is read through its text box, which takes the focus.
        const QHash<QString, platform::SpinEdit*> spins = {{"SpinEdit1", parts(w).SpinEdit1()},
                                                           {"SpinEdit4", parts(w).SpinEdit4()}};
        // The table gives null for every name but the two spin boxes, so other controls pass this
        // by.
        if (platform::SpinEdit* s = spins.value(pieces.first())) {
            if (pieces.size() == 1)
                return s->editor();
            // Any suffix other than "up" gives the down arrow.
            return pieces.at(1) == "up" ? s->upArrow() : s->downArrow();
        }
        return parts(w).control(name);
    }

    QWidget* memoryControl(const QString& name) {
        TkeyerControl& m = memories;
        // The page names are read from the tab bar inside the tab widget, not from the tab widget
        // itself.
        if (name == "tabs")
            return m.PageControl1->tabBar();
        // The prefix with its dot is 12 characters long, so the rest is the item number:
        // "RadioGroup1.1" gives item 1, COM RTS.
        if (name.startsWith("RadioGroup1."))
            return m.RadioGroup1->item(name.mid(12).toInt());
        const QHash<QString, QWidget*> controls = {
            {"Edit7", m.Edit7},     {"Edit1", m.Edit1},
            {"Edit8", m.Edit8},     {"Edit2", m.Edit2},
            {"Edit12", m.Edit12},   {"Edit6", m.Edit6},
            {"Edit14", m.Edit14},   {"Edit16", m.Edit16},
            {"Edit15", m.Edit15},   {"Edit17", m.Edit17},
            {"Edit13", m.Edit13},   {"Button6", m.Button6},
            {"Button7", m.Button7}, {"RadioGroup1", m.RadioGroup1},
            {"Button1", m.Button1}, {"BitBtn1", m.BitBtn1},
            {"Panel1", m.Panel1},
        };
        return controls.value(name);
    }

    QWidget* serialSetupControl(const QString& name) {
        platform::SerialSetupDialog& d = serialSetup;
        // The row names of this dialog are plain words rather than designer names. OK and Cancel
        // are asked from the button box by their standard role, whatever their order on the
        // platform.
        const QHash<QString, QWidget*> controls = {
            {"ports", d.portList()},
            {"port", d.portField()},
            {"bit rate", d.baudRateBox()},
            {"data bits", d.dataBitsBox()},
            {"stop bits", d.stopBitsBox()},
            {"parity", d.parityBox()},
            {"flow control", d.flowControlBox()},
            {"OK", d.buttons()->button(QDialogButtonBox::Ok)},
            {"Cancel", d.buttons()->button(QDialogButtonBox::Cancel)},
        };
        return controls.value(name);
    }

    QWidget* networkKeyingControl(const QString& name) {
        NetworkKeyingDialog& d = networkKeying;
        const QHash<QString, QWidget*> controls = {
            {"enabled", d.enabledBox()},
            {"port", d.portBox()},
            {"OK", d.buttons()->button(QDialogButtonBox::Ok)},
            {"Cancel", d.buttons()->button(QDialogButtonBox::Cancel)},
        };
        return controls.value(name);
    }
};

// The roles that a screen reader offers to the operator as controls or read-out texts.
bool isControl(QAccessible::Role role) {
    // Containers such as groups, the status bar and plain panes are not listed, so a missing name
    // on them is no failure in everyControlHasAName(). Their children are still looked at.
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::ButtonMenu:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::ComboBox:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::PageTab:
    case QAccessible::PageTabList:
    case QAccessible::MenuItem:
    // Labels count too: a text that is read out must not be empty. They take no focus, so two
    // labels may read the same.
    case QAccessible::StaticText:
        return true;
    default:
        return false;
    }
}

// Every visible node under `node` that is a control, as "role name" lines for a readable failure.
void collectControls(QAccessibleInterface* node, QList<QAccessibleInterface*>& out) {
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        // An invisible node is skipped with all its children. Controls on a tab page that is not
        // shown are therefore not collected, which is why each page of the memory window has a row
        // of its own.
        if (!child || child->state().invisible)
            continue;
        if (isControl(child->role()))
            out << child;
        // Goes down into controls as well as containers, because a list or a tab bar has children
        // that are controls themselves.
        collectControls(child, out);
    }
}

// The name a screen reader reads.
QString readName(QAccessibleInterface* iface) {
    return iface->text(QAccessible::Name);
}

} // namespace

// One row per control: its window, its designer name, the role, name and description a screen
// reader reads, and the value where the control shows one ("-": not read).
void TstAccessibility::names_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("value");
    // The row is named after window and control, so a failure names the control at once. Leaving
    // out the value gives "-", which is not compared, while an empty string is compared and
    // demands an empty value, as for the call sign box.
    const auto row = [](const char* window, const char* control, QAccessible::Role role,
                        const char* name, const char* description, const char* value = "-") {
        QTest::addRow("%s %s", window, control)
            << QString::fromLatin1(window) << QString::fromLatin1(control) << int(role)
            << QString::fromLatin1(name) << QString::fromLatin1(description)
            << QString::fromLatin1(value);
    };
    using R = QAccessible::Role;
    const char* na = "Feature not available yet.";
    row("operator", "SpeedButton1", R::PushButton, "Yellow picture (not available)", na);
    row("operator", "SpeedButton2", R::PushButton, "Left arrow (not available)", na);
    row("operator", "SpeedButton5", R::PushButton, "Set Up",
        "Sets up the keying line and the speed.");
    // The role and the value are those of the text box inside, since operatorControl() returns the
    // editor for a spin box without a suffix.
    row("operator", "SpinEdit1", R::SpinBox, "Speed (wpm)", "Desired code speed in wpm", "20");
    row("operator", "SpinEdit1.up", R::PushButton, "Speed (wpm) up",
        "One step up; the Up key in the box does the same.");
    row("operator", "SpinEdit1.down", R::PushButton, "Speed (wpm) down",
        "One step down; the Down key in the box does the same.");
    row("operator", "SpeedButton3", R::PushButton, "Calibrate",
        "Calibrate the code speed for your PC");
    row("operator", "BitBtn1", R::PushButton, "Mem (keyer memories)",
        "Configure the key memories.");
    row("operator", "SpeedButton6", R::PushButton, "Save messages and settings",
        "Writes the keyer settings file (Ctrl+S).");
    row("operator", "SpeedButton7", R::PushButton, "EXIT (not available)", "EXIT");
    // No keying line is stored here: the line says that it keys nothing (whatCanBeKeyedIsRead
    // reads it with one).
    row("operator", "memo1", R::EditableText, "Keyboard line",
        "Nothing can be keyed: no keying line is chosen (Mem, page Other: DTR or RTS).");
    row("operator", "Memo3", R::EditableText, "Type-ahead",
        "Text that < Type Ahead sends through the keyboard line.");
    // TUNE is a push button to the eye but has to read as a check box, so that its held state can
    // be told. tuneStateFollowsTheHold() follows that state.
    row("operator", "Button31", R::CheckBox, "TUNE", "Holds the key down until pressed again.");
    row("operator", "Button3", R::PushButton, "Clear keyboard line", "");
    row("operator", "Button15", R::PushButton, "Send type-ahead",
        "Sends the type-ahead text through the keyboard line.");
    row("operator", "Button28", R::PushButton, "Clear type-ahead", "");
    // The names and texts of the message rows come from the settings file written by Windows: its
    // seventh line, CQ, gives "CQ (F1)", and its first line is the text in Edit2.
    row("operator", "Button11", R::PushButton, "CQ (F1)", "Sends the Message 1 text (F1).");
    row("operator", "Edit2", R::EditableText, "Message 1 text", "", "CQ CQ DE QZ5XUV");
    row("operator", "Button13", R::PushButton, "QRZ (F2)", "Sends the Message 2 text (F2).");
    row("operator", "Edit3", R::EditableText, "Message 2 text", "", "QRZ?");
    row("operator", "Button14", R::PushButton, "RIG (F3)", "Sends the Message 3 text (F3).");
    row("operator", "Edit4", R::EditableText, "Message 3 text", "", "RIG IS TS2000");
    row("operator", "Button21", R::PushButton, "NAME (F4)",
        "Sends memory D of the keyer memories (F4).");
    row("operator", "Button22", R::PushButton, "NR (F5)",
        "Sends the serial message as typed (F5).");
    row("operator", "Button23", R::PushButton, "CALL (F6)", "Sends the call sign box (F6).");
    // The caption is the own call sign, the thirteenth line of the settings file.
    row("operator", "Button24", R::PushButton, "QZ5XUV (F7)",
        "Sends its caption, the own call sign (F7).");
    row("operator", "Button25", R::PushButton, "Message 8", "Does nothing.");
    row("operator", "Button26", R::PushButton, "Message 9", "Does nothing.");
    // The name tells what the number is and repeats it, while the value is the bare text shown.
    // Both are compared, and names() reads the value a second time as text.
    row("operator", "Label7", R::StaticText, "Measured speed: 20", "", "20");
    row("operator", "Label13", R::StaticText, "wpm", "", "wpm");
    row("operator", "Label8", R::StaticText, "Calibration state: not calibrated", "",
        "not calibrated");
    row("operator", "Edit6", R::EditableText, "Call sign", "Call Sign or spelled word", "");
    row("operator", "Button29", R::PushButton, "Send call sign (S)", "Send Call Sign");
    row("operator", "Edit5", R::EditableText, "Serial message", "Serial Message", "TU NR % NR %");
    row("operator", "SpinEdit4", R::SpinBox, "Serial number", "Last Serial Number", "0");
    row("operator", "Button27", R::PushButton, "Serial#", "Send Serial Number");
    row("operator", "Edit1", R::EditableText, "Current character", "The character being keyed.",
        "C");
    // The bar is found by its role; each panel reads what it is and then what it shows. The bar's
    // own name sums up the state ("*": read in whatCanBeKeyedIsRead).
    row("operator", "StatusBar1", R::StatusBar, "*", "");
    row("operator", "StatusBar1.0", R::StaticText, "Version 0.91", "", "Version 0.91");
    // Its hint tells the keying priority granted on this computer, which differs from one
    // computer to the next: "=hint" reads it from the panel.
    row("operator", "StatusBar1.1", R::StaticText, "Speed: w.p.m.", "=hint", "w.p.m.");
    row("operator", "StatusBar1.2", R::StaticText, "Calibration: Not Calibrated", "",
        "Not Calibrated");
    // With no line chosen the panel must still say something, because an empty panel would read as
    // nothing at all.
    row("operator", "StatusBar1.3", R::StaticText, "Keying line: none chosen, nothing is keyed", "",
        "none chosen, nothing is keyed");

    row("memories", "tabs", R::PageTabList, "Keyer Memories", ""); // the page shown
    row("memories", "Edit7", R::EditableText, "Memory A name", "Only 8 characters used on labels",
        "CQ");
    // Messages A to F tell their limit; G and H have none.
    const char* limit = "At most 24 characters; a key past them beeps.";
    row("memories", "Edit1", R::EditableText, "Memory A message", limit, "CQ CQ DE QZ5XUV");
    row("memories", "Edit8", R::EditableText, "Memory B name", "Only 8 characters used on labels");
    row("memories", "Edit2", R::EditableText, "Memory B message", limit);
    row("memories", "Edit12", R::EditableText, "Memory F name", "Only 8 characters used on labels");
    row("memories", "Edit6", R::EditableText, "Memory F message", limit);
    row("memories", "Edit14", R::EditableText, "Memory G name", "Only 8 characters used on labels");
    // G is not in the settings file, so it still has the text it was made with.
    row("memories", "Edit16", R::EditableText, "Memory G message", "", "EMPTY");
    row("memories", "Edit15", R::EditableText, "Memory H name", "Only 8 characters used on labels");
    row("memories", "Edit17", R::EditableText, "Memory H message", "");
    row("memories", "Edit13", R::EditableText, "Own call sign",
        "Your call sign. Change and press save.", "QZ5XUV");
    row("memories", "Button6", R::PushButton, "LOAD", "Load Keyer Settings");
    row("memories", "Button7", R::PushButton, "SAVE", "Save the A..F Keyer Memories");
    // The group gives its title once, and the two items below it read only their own captions.
    row("memories", "RadioGroup1", R::Grouping, "CW Output Port", "");
    row("memories", "RadioGroup1.0", R::RadioButton, "COM DTR", "");
    row("memories", "RadioGroup1.1", R::RadioButton, "COM RTS", "");
    row("memories", "Button1", R::PushButton, "Save keying line",
        "Stores the CW Output Port choice.");
    row("memories", "BitBtn1", R::PushButton, "Close", "Hides this window.");

    row("serial setup", "ports", R::Tree, "Serial ports",
        "Choosing a port puts its name into the Port field.");
    row("serial setup", "port", R::EditableText, "Port", "");
    // The values of these lists are those of the operator window's port, whose settings Windows
    // hands to the dialog.
    row("serial setup", "bit rate", R::ComboBox, "Bit rate", "", "9600");
    row("serial setup", "data bits", R::ComboBox, "Data bits", "", "8");
    row("serial setup", "stop bits", R::ComboBox, "Stop bits", "", "1");
    row("serial setup", "parity", R::ComboBox, "Parity", "", "None");
    row("serial setup", "flow control", R::ComboBox, "Flow control", "", "None");
    row("serial setup", "OK", R::PushButton, "OK", "");
    row("serial setup", "Cancel", R::PushButton, "Cancel", "");

    row("network keying", "enabled", R::CheckBox, "Accept CW from programs on this computer (UDP)",
        "");
    row("network keying", "port", R::SpinBox, "Port",
        "The UDP port that programs on this computer send to.", "6789");
    row("network keying", "OK", R::PushButton, "OK", "");
    row("network keying", "Cancel", R::PushButton, "Cancel", "");
}

void TstAccessibility::names() {
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QString, value);
    Windows windows;
    QWidget* c = windows.control(window, control);
    // QVERIFY leaves the test when it fails, so the lines below never follow a null pointer.
    QVERIFY(c);
    // Qt keeps the interface and gives the same one for later queries, so it must not be deleted
    // here.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(c);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Role(role));
    if (name != QLatin1String("*"))
        QCOMPARE(readName(iface), name);
    if (description == QLatin1String("=hint")) {
        // Without this check a panel that had lost its hint would pass, since an empty description
        // equals an empty hint.
        QVERIFY(!c->toolTip().isEmpty());
        description = c->toolTip();
    }
    QCOMPARE(iface->text(QAccessible::Description), description);
    if (value != "-") {
        QCOMPARE(iface->text(QAccessible::Value), value);
        if (iface->role() == QAccessible::StaticText) {
            // A named value is also read as the text it shows.
            QAccessibleTextInterface* text = iface->textInterface();
            QVERIFY(text);
            QCOMPARE(text->text(0, text->characterCount()), value);
        }
    }
}

void TstAccessibility::everyControlHasAName_data() {
    QTest::addColumn<QString>("window");
    // Only the memory window has pages that matter here; the other rows give 0, which leaves it on
    // its first page.
    QTest::addColumn<int>("page"); // of the memory window
    QTest::newRow("operator") << "operator" << 0;
    QTest::newRow("memories, Keyer Memories") << "memories" << 0;
    QTest::newRow("memories, Other") << "memories" << 1;
    QTest::newRow("serial setup") << "serial setup" << 0;
    QTest::newRow("network keying") << "network keying" << 0;
}

// Every visible control of the shown window, read through the window's accessibility tree, has
// a name, and no two controls that take the focus share one.
void TstAccessibility::everyControlHasAName() {
    QFETCH(QString, window);
    QFETCH(int, page);
    Windows windows;
    // Set before the window is shown, so that the walk finds the controls of the wanted page
    // visible.
    windows.memories.PageControl1->setCurrentIndex(page);
    QWidget* shown = windows.window(window);
    shown->show();
    // Controls count as invisible until their window is on the screen, and collectControls() would
    // then return nothing.
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    QList<QAccessibleInterface*> controls;
    collectControls(QAccessible::queryAccessibleInterface(shown), controls);
    // An empty list would pass both checks below, so the walk has to have found at least four
    // controls.
    QVERIFY(controls.size() > 3);
    QStringList unnamed;
    QStringList focusNames;
    for (QAccessibleInterface* c : controls) {
        const QString name = readName(c).trimmed();
        // The name was trimmed, so one made only of blanks counts as missing too. The list
        // collects all failures, with role and class, so that one run shows them together.
        if (name.isEmpty())
            unnamed << QStringLiteral("%1 %2")
                           .arg(int(c->role()))
                           .arg(c->object() ? c->object()->metaObject()->className() : "?");
        // The tab list reads as the page it shows and so shares its name with that page's tab.
        // Tabs and menu items are left out of the comparison for doubles.
        if (c->state().focusable && c->role() != QAccessible::MenuItem &&
            c->role() != QAccessible::PageTab)
            focusNames << name;
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
    QStringList twice;
    // A name is noted once however often it occurs, so the message lists each double a single
    // time.
    for (const QString& name : focusNames)
        if (focusNames.count(name) > 1 && !twice.contains(name))
            twice << name;
    QVERIFY2(twice.isEmpty(), qPrintable(twice.join(", ")));
}

// Message buttons read as their captions, which LOAD sets from the memory names; a status panel
// reads the keying line it shows.
// A message button reads as the memory name it shows and then its key, whatever part of the key
// its 8-character caption leaves room for; a blank name reads as the button's place. The names
// come from LOAD, as the captions do.
void TstAccessibility::messageButtonNames_data() {
    QTest::addColumn<QString>("memoryName");
    QTest::addColumn<QString>("callSign");
    QTest::addColumn<QString>("caption1"); // what Message 1 shows
    QTest::addColumn<QString>("name1");    // what it reads as
    QTest::addColumn<QString>("name6");
    QTest::addColumn<QString>("name7");
    QTest::newRow("two letters") << "CQ"
                                 << "QZ5XUV"
                                 << "CQ F1"
                                 << "CQ (F1)"
                                 << "CQ (F6)"
                                 << "QZ5XUV (F7)";
    // The full caption would be "CQTEST F1" with nine characters. Cut to eight it ends in a bare
    // F, yet the name read still has the whole key.
    QTest::newRow("six letters: the key cut to F") << "CQTEST"
                                                   << "QZ5XUV"
                                                   << "CQTEST F"
                                                   << "CQTEST (F1)"
                                                   << "CQTEST (F6)"
                                                   << "QZ5XUV (F7)";
    // Here "CQTESTS F1" is cut right after the blank, so the caption ends in a space that must not
    // get into the name.
    QTest::newRow("seven letters: a blank left of the key") << "CQTESTS"
                                                            << "QZ5XUV"
                                                            << "CQTESTS "
                                                            << "CQTESTS (F1)"
                                                            << "CQTESTS (F6)"
                                                            << "QZ5XUV (F7)";
    // The call sign is cut to eight characters as well, so "QZ5XUV/PORTABLE" shows and reads as
    // "QZ5XUV/P".
    QTest::newRow("eight letters: no key shown") << "CONTESTS"
                                                 << "QZ5XUV/PORTABLE"
                                                 << "CONTESTS"
                                                 << "CONTESTS (F1)"
                                                 << "CONTESTS (F6)"
                                                 << "QZ5XUV/P (F7)";
    // Guards against finding the key by looking for " F" in the caption: that would match inside
    // the memory name and lose part of it.
    QTest::newRow("a name with F in it") << "A F"
                                         << "QZ5XUV"
                                         << "A F F1"
                                         << "A F (F1)"
                                         << "A F (F6)"
                                         << "QZ5XUV (F7)";
    // Only the key is left in the caption, so the name falls back to the place of the button. An
    // empty call sign does the same for the seventh.
    QTest::newRow("blank") << ""
                           << ""
                           << " F1"
                           << "Message 1 (F1)"
                           << "Message 6 (F6)"
                           << "Message 7 (F7)";
}

void TstAccessibility::messageButtonNames() {
    QFETCH(QString, memoryName);
    QFETCH(QString, callSign);
    QFETCH(QString, caption1);
    QFETCH(QString, name1);
    QFETCH(QString, name6);
    QFETCH(QString, name7);
    Windows windows;
    QStringList lines(15);
    for (int i = 6; i < 12; ++i)
        lines[i] = memoryName;
    lines[12] = callSign;
    lines[13] = QStringLiteral("20");
    lines[14] = QStringLiteral("400");
    settings::writeLines(windows.f.path("TYLOcw.cfg"), lines);
    // The memory window has already loaded the file that Windows wrote, so LOAD has to run again
    // to take in the new one. It also sets the captions in the operator window.
    windows.memories.Button6Click();
    TcwFm& w = *windows.w;
    // The caption is compared with its cut, the names below without it, which shows that the one
    // is not simply read from the other.
    QCOMPARE(parts(w).Button11()->text(), caption1);
    const auto nameOf = [](QWidget* c) {
        return QAccessible::queryAccessibleInterface(c)->text(QAccessible::Name);
    };
    QCOMPARE(nameOf(parts(w).Button11()), name1);
    QCOMPARE(nameOf(parts(w).Button23()), name6);
    QCOMPARE(nameOf(parts(w).Button24()), name7);
}

void TstAccessibility::namesFollowCaptionsAndValues() {
    Windows windows;
    // The interface is fetched once, before the changes. Its name must be worked out at each
    // reading and not be kept from the first.
    QAccessibleInterface* message7 =
        QAccessible::queryAccessibleInterface(parts(windows.w).Button24());
    parts(windows.w).Button24()->setText(QString());
    QCOMPARE(message7->text(QAccessible::Name), QStringLiteral("Message 7 (F7)"));
    // Here the caption is set by code without a key, and the key is still added to the name.
    parts(windows.w).Button24()->setText(QStringLiteral("CQ TEST"));
    QCOMPARE(message7->text(QAccessible::Name), QStringLiteral("CQ TEST (F7)"));
    // The panel text is set directly, without any choice of line, so this checks only how a panel
    // turns its text into name, value and readable text.
    parts(windows.w).StatusBar1()->setPanelText(3, QStringLiteral("RTS"));
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(
        parts(windows.w).StatusBar1()->findChildren<QLabel*>().at(3));
    QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("Keying line: RTS"));
    QCOMPARE(panel->text(QAccessible::Value), QStringLiteral("RTS"));
    QCOMPARE(panel->textInterface()->text(0, 3), QStringLiteral("RTS"));
}

// Every event the controls announce to screen readers while it lives, as "type value" lines.
struct Announcements {
    QStringList seen;
    // The callback holds the address of this object, so an instance must not be copied or moved,
    // and it must go before anything it would still write to.
    Announcements() {
        platform::watchAnnouncements([this](QAccessibleEvent& e) {
            // Only changed values and inserted texts get a line in the list.
            if (e.type() == QAccessible::ValueChanged)
                seen << QStringLiteral("value %1")
                            .arg(static_cast<QAccessibleValueChangeEvent&>(e).value().toString());
            else if (e.type() == QAccessible::TextInserted)
                seen << QStringLiteral("inserted %1")
                            .arg(static_cast<QAccessibleTextInsertEvent&>(e).textInserted());
            // The source of every event is kept, also of kinds that give no line above. A test
            // that compares the sources therefore notices extra events too.
            sources << e.object();
        });
    }
    // Takes the callback away, also when a failed check leaves the test early, so that later
    // events do not reach a dead object.
    ~Announcements() { platform::watchAnnouncements(nullptr); }
    QList<QObject*> sources;
};

// The speed and the serial number are spin buttons: a value with its range and step, and the
// text they show. A value set through the screen reader is set in the box.
void TstAccessibility::spinBoxValues_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("setTo");
    QTest::addColumn<int>("after");
    QTest::newRow("speed") << "SpinEdit1" << 20 << 5 << 70 << 35 << 35;
    // The box holds the value within its range: 90 becomes 70, and the screen reader is given 70
    // back.
    QTest::newRow("speed, set past its maximum") << "SpinEdit1" << 20 << 5 << 70 << 90 << 70;
    // A box without limits has to report some range, and it reports the whole one of a 32-bit
    // integer.
    QTest::newRow("serial number, no limits")
        << "SpinEdit4" << 0 << INT32_MIN << INT32_MAX << 1234 << 1234;
}

void TstAccessibility::spinBoxValues() {
    QFETCH(QString, box);
    QFETCH(int, value);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, setTo);
    QFETCH(int, after);
    Windows windows;
    platform::SpinEdit* spin =
        box == "SpinEdit1" ? parts(windows.w).SpinEdit1() : parts(windows.w).SpinEdit4();
    // Asked of the text box, because that is the widget with the focus and so the one a screen
    // reader reads.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(spin->editor());
    QCOMPARE(iface->role(), QAccessible::SpinBox);
    QVERIFY(iface->state().editable);
    QAccessibleValueInterface* v = iface->valueInterface();
    QVERIFY(v);
    QCOMPARE(v->currentValue().toInt(), value);
    QCOMPARE(v->minimumValue().toInt(), minimum);
    QCOMPARE(v->maximumValue().toInt(), maximum);
    QCOMPARE(v->minimumStepSize().toInt(), 1);
    QAccessibleTextInterface* t = iface->textInterface();
    QVERIFY(t);
    QCOMPARE(t->text(0, t->characterCount()), QString::number(value));
    // Writes through the interface and then compares three readings: the box itself, the value
    // reported and the text reported. They must not drift apart.
    v->setCurrentValue(setTo);
    QCOMPARE(spin->value(), after);
    QCOMPARE(v->currentValue().toInt(), after);
    QCOMPARE(t->text(0, t->characterCount()), QString::number(after));
}

// Each new value of a spin box is announced from its text box, whoever changes it: the arrow
// keys, typing, or code.
void TstAccessibility::spinBoxValueChanges_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("announced");
    QTest::newRow("speed, Up twice") << "SpinEdit1"
                                     << "up up" << QStringList{"value 21", "value 22"};
    QTest::newRow("speed, Down") << "SpinEdit1"
                                 << "down" << QStringList{"value 19"};
    // Setting 70 is announced; the Up key at the maximum changes nothing, so no second line may
    // follow.
    QTest::newRow("speed, Up at its maximum") << "SpinEdit1"
                                              << "set 70 up" << QStringList{"value 70"};
    // The digit goes behind the 20 already there and makes 203. The announcement gives what stands
    // in the box while typing, although it is above the maximum of 70.
    QTest::newRow("speed, typed") << "SpinEdit1"
                                  << "type 3" << QStringList{"value 203"};
    QTest::newRow("speed, set by code") << "SpinEdit1"
                                        << "set 30" << QStringList{"value 30"};
    QTest::newRow("serial number, Up") << "SpinEdit4"
                                       << "up" << QStringList{"value 1"};
}

void TstAccessibility::spinBoxValueChanges() {
    QFETCH(QString, box);
    QFETCH(QString, change);
    QFETCH(QStringList, announced);
    Windows windows;
    platform::SpinEdit* spin =
        box == "SpinEdit1" ? parts(windows.w).SpinEdit1() : parts(windows.w).SpinEdit4();
    QLineEdit* editor = spin->editor();
    // Puts the cursor at the end, as the typed row counts on. At the start the same key would give
    // 320.
    editor->setCursorPosition(editor->text().size());
    // Made only now, so the values set while the windows were built are not in the list.
    Announcements a;
    const QStringList steps = change.split(' ');
    // The words "type" and "set" use up the word after them by moving the index on, so "set 70 up"
    // is two steps. An unknown word is passed over.
    for (int i = 0; i < steps.size(); ++i) {
        if (steps.at(i) == "up")
            QTest::keyClick(editor, Qt::Key_Up);
        else if (steps.at(i) == "down")
            QTest::keyClick(editor, Qt::Key_Down);
        else if (steps.at(i) == "type")
            QTest::keyClicks(editor, steps.at(++i));
        else if (steps.at(i) == "set")
            spin->setValue(steps.at(++i).toInt());
    }
    QCOMPARE(a.seen, announced);
    // An event sent from the spin box around the editor would not belong to the focused widget, so
    // each source has to be the editor.
    for (QObject* source : a.sources)
        QCOMPARE(source, editor);
}

// TUNE is checked exactly while it holds the key down; a press that holds nothing (no keying
// line) leaves it unchecked.
void TstAccessibility::tuneStateFollowsTheHold_data() {
    QTest::addColumn<QString>("keyingLine");
    QTest::addColumn<QList<bool>>("checkedAfterPresses");
    // Three presses run all three ways of pressing: the click, then toggle, then press. The rows
    // with two presses stop after toggle.
    QTest::newRow("DTR") << "DTR" << QList<bool>{true, false, true};
    QTest::newRow("RTS") << "RTS" << QList<bool>{true, false};
    // Without a line there is nothing to hold, so the state stays off after both presses instead
    // of alternating.
    QTest::newRow("no keying line") << "" << QList<bool>{false, false};
}

void TstAccessibility::tuneStateFollowsTheHold() {
    QFETCH(QString, keyingLine);
    QFETCH(QList<bool>, checkedAfterPresses);
    OperatorFixture f;
    f.storeKeyingLine(keyingLine);
    auto w = f.makeWindow();
    QAccessibleInterface* tune = QAccessible::queryAccessibleInterface(parts(w).Button31());
    QCOMPARE(tune->role(), QAccessible::CheckBox);
    // Being checkable must be told even while the button is off, or a reader could not say that
    // there is a state at all.
    QVERIFY(tune->state().checkable);
    QVERIFY(!tune->state().checked);
    QVERIFY(tune->actionInterface());
    const QStringList actions = tune->actionInterface()->actionNames();
    // A screen reader offers switching only if the action is listed, so its presence is checked
    // before it is used below.
    QVERIFY(actions.contains(QAccessibleActionInterface::toggleAction()));
    for (int i = 0; i < checkedAfterPresses.size(); ++i) {
        const bool checked = checkedAfterPresses.at(i);
        // The operator's press (Space), and a screen reader's "toggle" and "press": each runs
        // the handler, which sets the state.
        if (i == 0)
            parts(w).Button31()->click();
        else
            tune->actionInterface()->doAction(i == 1 ? QAccessibleActionInterface::toggleAction()
                                                     : QAccessibleActionInterface::pressAction());
        // Hold, reported state and caption are compared after each press, so none of them can lag
        // behind the others.
        QCOMPARE(parts(w).Tuning(), checked);
        QCOMPARE(tune->state().checked, checked);
        QCOMPARE(parts(w).Button31()->text(),
                 checked ? QStringLiteral("TUNING") : QStringLiteral("TUNE"));
    }
}

// The serial port setup's lists are named by their row labels and read their values: as value,
// and as the text a screen reader reads, all of it selected. A new value is announced as that
// text.
void TstAccessibility::comboBoxValues_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("newIndex");
    QTest::addColumn<QString>("newValue");
    // The index counts the entries of the list from 0, so this row chooses the second bit rate.
    // The number and the expected text must agree with the order in the dialog.
    QTest::newRow("bit rate") << "bit rate"
                              << "Bit rate"
                              << "9600" << 1 << "110";
    QTest::newRow("data bits") << "data bits"
                               << "Data bits"
                               << "8" << 2 << "7";
    QTest::newRow("parity") << "parity"
                            << "Parity"
                            << "None" << 1 << "Odd";
}

void TstAccessibility::comboBoxValues() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(int, newIndex);
    QFETCH(QString, newValue);
    Windows windows;
    auto* box = qobject_cast<QComboBox*>(windows.control("serial setup", control));
    QVERIFY(box);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
    QCOMPARE(iface->role(), QAccessible::ComboBox);
    QCOMPARE(iface->text(QAccessible::Name), name);
    // An own name would hide the label, and the two could then differ after a change of the label.
    QVERIFY(box->accessibleName().isEmpty()); // named by its label, not by a name of its own
    QCOMPARE(iface->text(QAccessible::Value), value);
    QAccessibleTextInterface* t = iface->textInterface();
    QVERIFY(t);
    QCOMPARE(t->text(0, t->characterCount()), value);
    // Starts at a value that no selection gives, so a call that leaves the variables alone fails
    // the comparison.
    int start = -1;
    int end = -1;
    t->selection(0, &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, value.size());
    // The list of choices is its child, as for the toolkit's own combo box.
    QCOMPARE(iface->childCount(), 1);
    // With its own interface in place of the toolkit's, the box must still lead to the list, or a
    // reader could not reach the choices.
    QCOMPARE(iface->child(0)->object(), box->view());

    Announcements a;
    box->setCurrentIndex(newIndex);
    QCOMPARE(a.seen, QStringList{"inserted " + newValue});
    // The sources hold events of every kind, so this also proves that the change sent exactly one
    // event.
    QCOMPARE(a.sources, QList<QObject*>{box});
    QCOMPARE(iface->text(QAccessible::Value), newValue);
    QCOMPARE(t->text(0, t->characterCount()), newValue);
}

// Lets the enum be carried in a table column. It has to stand at global scope and before the first
// function that uses the type in a table.
Q_DECLARE_METATYPE(settings::KeyDownLevel)

// What decides whether the rig transmits, read where a screen reader reads it: the keyboard
// line's description (read whenever the focus comes to it), the keying line panel in words, the
// window title, and the status bar's name, which Orca's "read the status bar" says first.
void TstAccessibility::whatCanBeKeyedIsRead_data() {
    QTest::addColumn<QString>("keyingLine");
    QTest::addColumn<bool>("portOpens");
    QTest::addColumn<settings::KeyDownLevel>("level");
    QTest::addColumn<QString>("change"); // "", "transmit off", "tune"
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("summaryHas");
    const auto cleared = settings::KeyDownLevel::Cleared;
    const QString atOnce = QStringLiteral("Each letter typed here is keyed at once.");
    const QString noLine = QStringLiteral(
        "Nothing can be keyed: no keying line is chosen (Mem, page Other: DTR or RTS).");
    const QString noPort = QStringLiteral(
        "Nothing can be keyed: the serial port COM1 is not open (in use or not available).");
    // The last column holds parts that the status bar's name must contain, not the whole of it, so
    // other words in the summary may change without breaking a row.
    QTest::newRow("RTS, port open")
        << "RTS" << true << cleared << "" << atOnce << "Keying line: RTS"
        << "vuzAZ"
        << QStringList{"Port COM1 open", "Nothing keyed yet, set speed 20 wpm", "Sidetone works"};
    // The panel shows this state as a plus sign after the line, which is easily lost when read
    // aloud, so the name has to spell it out.
    QTest::newRow("DTR, key down asserted: words, not DTR plus")
        << "DTR" << true << settings::KeyDownLevel::Asserted << "" << atOnce
        << "Keying line: DTR, key down asserted"
        << "vuzAZ" << QStringList{"Port COM1 open"};
    // The sentence is looked for without its full stop, since the summary builds it into a longer
    // text.
    QTest::newRow("no keying line yet")
        << "" << true << cleared << "" << noLine << "Keying line: none chosen, nothing is keyed"
        << "vuzAZ" << QStringList{noLine.chopped(1)};
    QTest::newRow("no port") << "RTS" << false << cleared << "" << noPort
                             << "Keying line: RTS; port not open, nothing is keyed"
                             << "vuzAZ" << QStringList{noPort.chopped(1)};
    // The panel still names RTS, because the line stays chosen. That nothing is keyed is told by
    // the title, the description and the summary.
    QTest::newRow("transmit off")
        << "RTS" << true << cleared << "transmit off"
        << "Transmit off: each letter typed here sounds in the sidetone only, nothing is keyed."
        << "Keying line: RTS"
        << "vuzAZ - TRANSMIT OFF (sidetone only)" << QStringList{"Transmit off, nothing is keyed"};
    // The description is the same as in plain operation; the held key shows in the title and in
    // the summary.
    QTest::newRow("TUNE holds the key")
        << "RTS" << true << cleared << "tune" << atOnce << "Keying line: RTS"
        << "vuzAZ - KEY HELD (TUNE)" << QStringList{"Key held down by TUNE"};
}

void TstAccessibility::whatCanBeKeyedIsRead() {
    QFETCH(QString, keyingLine);
    QFETCH(bool, portOpens);
    QFETCH(settings::KeyDownLevel, level);
    QFETCH(QString, change);
    QFETCH(QString, description);
    QFETCH(QString, panel);
    QFETCH(QString, title);
    QFETCH(QStringList, summaryHas);
    OperatorFixture f;
    f.storeKeyingLine(keyingLine);
    // The port and the key down level have to be settled before the window is made, as it opens
    // the port and reads the settings while it starts.
    f.port->failOpen = !portOpens;
    settings::storeKeyDownLevel(settings::serialSettingsPath(f.folder.path()), level);
    auto w = f.makeWindow();
    // The change is made on the finished window, so the texts below must follow it and not only be
    // right at the start.
    if (change == "transmit off")
        parts(w).setTransmitOff(true);
    else if (change == "tune")
        parts(w).Button31()->click();
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(parts(w).memo1());
    QCOMPARE(line->text(QAccessible::Description), description);
    platform::StatusBar* bar = parts(w).StatusBar1();
    // The fourth label of the bar is the keying line panel, the same one that names_data() calls
    // "StatusBar1.3".
    QAccessibleInterface* keying =
        QAccessible::queryAccessibleInterface(bar->findChildren<QLabel*>().at(3));
    QCOMPARE(keying->text(QAccessible::Name), panel);
    QCOMPARE(w->windowTitle(), title);
    const QString summary = QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name);
    for (const QString& part : summaryHas)
        QVERIFY2(summary.contains(part), qPrintable(summary));
    // The hold's end is read too: nothing stays said that is no longer so.
    if (change == "tune") {
        // The second press releases the key, and both title and summary have to drop their
        // warning.
        parts(w).Button31()->click();
        QCOMPARE(w->windowTitle(), QStringLiteral("vuzAZ"));
        const QString after = QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name);
        QVERIFY2(!after.contains(QStringLiteral("Key held")), qPrintable(after));
    }
}

// What is said to the screen reader (platform::say) as the operator switches something that
// decides whether the rig transmits, the focus staying where it is.
void TstAccessibility::changesAreSaid_data() {
    QTest::addColumn<QString>("keyingLine");
    QTest::addColumn<bool>("portOpens");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("said");
    const QString off = QStringLiteral("Transmit off: nothing is keyed, the sidetone only sounds.");
    const QString on = QStringLiteral("Transmit on: letters key the transmitter.");
    QTest::newRow("Ctrl+T twice") << "RTS" << true << "ctrl+t ctrl+t" << QStringList{off, on};
    // Setting a state that already holds is silent, so one text comes from two calls.
    QTest::newRow("transmit off set again: nothing new")
        << "RTS" << true << "off off" << QStringList{off};
    // With a line to key, the button's own change tells the operator enough, and a spoken text
    // would say it twice.
    QTest::newRow("TUNE and release with a keying line: the caption says it")
        << "RTS" << true << "tune tune" << QStringList{};
    QTest::newRow("TUNE at the first start, no keying line")
        << "" << true << "tune"
        << QStringList{"TUNE: Nothing can be keyed: no keying line is chosen (Mem, page Other: "
                       "DTR or RTS)."};
    // Two presses give one text: the reason is said at the first and not repeated at the second.
    QTest::newRow("TUNE with no port")
        << "RTS" << false << "tune tune"
        << QStringList{"TUNE: Nothing can be keyed: the serial port COM1 is not open (in use or "
                       "not available)."};
    // The first showing chooses and stores RTS by itself. The operator pressed nothing for it, so
    // the change of line has to be said.
    QTest::newRow("memory window's first showing stores RTS")
        << "" << true << "memories"
        << QStringList{"Keying line now RTS: the transmitter is keyed on RTS."};
    QTest::newRow("memory window shown with RTS stored: no change, nothing said")
        << "RTS" << true << "memories" << QStringList{};
    // The showing itself is silent, as RTS was stored already; each of the two changes after it is
    // then said once.
    QTest::newRow("Other page: arrow to DTR, then back to RTS")
        << "RTS" << true << "memories dtr rts"
        << QStringList{"Keying line now DTR: the transmitter is keyed on DTR.",
                       "Keying line now RTS: the transmitter is keyed on RTS."};
}

void TstAccessibility::changesAreSaid() {
    QFETCH(QString, keyingLine);
    QFETCH(bool, portOpens);
    QFETCH(QString, action);
    QFETCH(QStringList, said);
    OperatorFixture f;
    f.storeKeyingLine(keyingLine);
    f.port->failOpen = !portOpens;
    auto w = f.makeWindow();
    TkeyerControl memories(*w);
    QStringList heard;
    // Set after both windows are made, so that texts said during the start are not counted.
    platform::watchSaid([&heard](const QString& text) { heard << text; });
    // A failed comparison returns from the test at once, and the callback would then point at a
    // list that is gone. The guard is declared after the list and so runs before the list is
    // destroyed.
    const auto stopWatching = qScopeGuard([] { platform::watchSaid(nullptr); });
    for (const QString& step : action.split(' ')) {
        // Triggers the menu action itself instead of sending the keys, so the result does not
        // depend on which window has the focus.
        if (step == "ctrl+t")
            parts(w).TransmitOff1()->trigger();
        else if (step == "off")
            parts(w).setTransmitOff(true);
        else if (step == "tune")
            parts(w).Button31()->click();
        else if (step == "memories")
            memories.show();
        else if (step == "dtr" || step == "rts")
            memories.RadioGroup1->item(step == "dtr" ? 0 : 1)->click();
    }
    // The lists must be equal in full, so a text too many fails as surely as a missing one.
    QCOMPARE(heard, said);
}

// A send keyed 25 % fast opens the speed warning beside the window without the focus, so that
// typing goes on; its text is said as well, and the speed keyed is in the status bar's reading.
void TstAccessibility::speedWarningIsSaidAndTheSpeedRead() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("RTS"));
    // Every line call moves the clock on by one unit of 25 wpm: the send lasts as at 25 wpm.
    std::chrono::steady_clock::time_point now{};
    // By the PARIS count of 50 units a word, 25 wpm gives units of 60 / (25 x 50) = 0.048 s. The
    // cast is needed because the clock counts in whole ticks.
    const auto unit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(keyer::unitSeconds(25)));
    OperatorServices seams = f.seams();
    // The window reads this variable instead of the real clock. It is declared before the window
    // and so outlives it.
    seams.monotonic = [&now] { return now; };
    // Made directly rather than through the fixture, because the changed services have to be
    // passed in at creation.
    auto w = std::make_unique<TcwFm>(std::move(seams));
    OperatorFixture::makeFast(*w);
    // This is the only place where the time moves, so the measured speed depends on the number of
    // line calls and not on the load of the computer.
    f.port->afterCall = [&](const platform::RecordingBackend::Event&) { now += unit; };
    f.showActive(*w);
    QStringList heard;
    platform::watchSaid([&heard](const QString& text) { heard << text; });
    const auto stopWatching = qScopeGuard([] { platform::watchSaid(nullptr); });
    // PARIS is the standard word for measuring code speed. The text goes into the first message
    // box, and the button below sends that box.
    parts(w).Edit2()->setText(QStringLiteral("PARIS"));
    parts(w).Button11()->Click();
    QCOMPARE(f.dialogs.texts(platform::RecordingDialogPresenter::Kind::Offer).size(), 1);
    // The send's own start and end are said too; the warning is said once, as itself.
    const QStringList warnings =
        heard.filter(QRegularExpression(QStringLiteral("^Keying speed warning: ")));
    QCOMPARE(warnings.size(), 1);
    const QString warning = warnings.first();
    // The set speed is 20 wpm, and 25 / 20 = 1.25, which is the 25 % named in the text.
    QVERIFY2(warning.startsWith(QStringLiteral(
                 "Keying speed warning: The last send was keyed at 25.0 wpm, 25 % faster")),
             qPrintable(warning));
    QVERIFY2(warning.contains(QStringLiteral("Calibrate")), qPrintable(warning));
    // The spoken text has to be one run of words, without the line breaks that a dialog text may
    // have.
    QVERIFY2(!warning.contains(QLatin1Char('\r')), qPrintable(warning));
    // The warning is heard only once, so the status bar must still give the speed when it is read
    // later.
    const QString summary =
        QAccessible::queryAccessibleInterface(parts(w).StatusBar1())->text(QAccessible::Name);
    QVERIFY2(
        summary.contains(QStringLiteral("Last send keyed at 25.0 wpm, 25 % fast (set: 20 wpm)")),
        qPrintable(summary));
}

// Supplies the QApplication that windows and accessibility need, then runs the slots. The moc
// output is included below because the class is declared in this source file.
QTEST_MAIN(TstAccessibility)
#include "tst_accessibility.moc"
