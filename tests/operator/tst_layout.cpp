#include "operator_fixture.h"
#include "platform/process/scheduling.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QScopeGuard>
#include <QtTest>

// The operator window's frame, controls, toolbar, status bar and Tab moves.
class TstLayout : public QObject {
    Q_OBJECT
private slots:
    void frame();
    void controls_data();
    void controls();
    void toolbarLeftToRight();
    void toolbarPictures();
    void hiddenControls();
    void tabWalksEveryVisibleControl();
    void tabOrder();
    void statusBarPanels();
    void lastPanelReachesTheRightEnd();
    void statusBarTellsWhetherKeyingIsProtected();
    void boldFonts_data();
    void boldFonts();
    void keyingBoxesLimeOnBlack_data();
    void keyingBoxesLimeOnBlack();
    void typedLettersCase_data();
    void typedLettersCase();
};

namespace {

QWidget* control(TcwFm& w, const QString& name) {
    return parts(w).control(name);
}

// Tries one control class after another, since they share no common way to read their text. A
// control of no listed class, such as the status bar, yields an empty string, which is what its
// row in the table expects.
QString caption(QWidget* c) {
    if (auto* b = qobject_cast<QAbstractButton*>(c))
        return b->text();
    if (auto* e = dynamic_cast<platform::Edit*>(c))
        return e->text();
    if (auto* m = dynamic_cast<platform::Memo*>(c))
        return m->text();
    if (auto* s = dynamic_cast<platform::SpinEdit*>(c))
        return s->text();
    if (auto* l = qobject_cast<QLabel*>(c))
        return l->text();
    return QString();
}

// Place relative to the client area (the toolbar's controls sit in the toolbar at its top left).
QRect place(QWidget* c, QWidget* client) {
    // mapTo() adds up the offsets of all parents in between and needs client to be an ancestor of
    // c. The position from pos() would count from the direct parent only.
    return QRect(c->mapTo(client, QPoint(0, 0)), c->size());
}

bool takesTab(QWidget* w) {
    // The policies are bit sets: StrongFocus contains the TabFocus bit and passes, ClickFocus
    // alone does not.
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

} // namespace

void TstLayout::frame() {
    OperatorFixture f;
    auto w = f.makeWindow();
    QCOMPARE(w->windowTitle(), QStringLiteral("vuzAZ"));
    QCOMPARE(w->centralWidget()->size(), QSize(420, 260));
    // Equal limits mean that the operator cannot resize the window, so the fixed places in the
    // table below stay right.
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QCOMPARE(w->pos(), QPoint(167, 124));
    QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
    // The window type shares its value with the hint flags, so it is masked out before the
    // comparison. Qt::Tool is made of several bits, some of them also set in other types such as
    // Qt::Dialog; a plain bit test would accept those too.
    QCOMPARE(w->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(!(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
}

void TstLayout::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect"); // width and height 0: the size of the label's text
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");
    // The name serves both as the row's tag and as the key for control(). A row without a hint
    // demands an empty tool tip; it does not skip the check.
    const auto row = [](const char* name, QRect rect, const char* text, const char* hint = "") {
        QTest::newRow(name) << QString::fromLatin1(name) << rect << QString::fromLatin1(text)
                            << QString::fromLatin1(hint);
    };
    // For the picture buttons the empty text means that the button has no caption at all; their
    // icons are compared in toolbarPictures.
    row("SpeedButton1", {0, 1, 25, 22}, "");
    row("SpeedButton2", {25, 1, 32, 22}, "");
    row("SpeedButton5", {57, 1, 64, 22}, "Set Up");
    row("SpinEdit1", {121, 1, 40, 22}, "20", "Desired code speed in wpm");
    row("SpeedButton3", {161, 1, 65, 22}, "Calibrate", "Calibrate the code speed for your PC");
    row("BitBtn1", {226, 1, 32, 22}, "Mem", "Configure the key memories.");
    row("SpeedButton6", {258, 1, 24, 22}, "");
    row("SpeedButton7", {282, 1, 24, 22}, "", "EXIT");
    row("memo1", {0, 24, 417, 49}, "");
    row("Memo3", {0, 72, 329, 41}, "");
    row("Button31", {328, 72, 57, 17}, "TUNE");
    row("Button3", {384, 72, 33, 17}, "Clear");
    row("Button15", {336, 92, 73, 17}, "< Type Ahead");
    row("Button11", {0, 112, 73, 17}, "Message 1");
    // The texts in the boxes are those of a freshly built window, so changing a default message
    // means changing its row too.
    row("Edit2", {80, 112, 249, 21}, "DE QZ5XUV");
    row("Button28", {336, 112, 33, 17}, "Clear");
    row("Button13", {0, 136, 73, 17}, "Message 2");
    row("Edit3", {80, 136, 249, 21}, "RIG IS TS2000 WITH 100 W TO 3 EL YAGI");
    row("Button21", {336, 136, 73, 17}, "Message 4");
    row("Button22", {336, 152, 73, 17}, "Message 5");
    row("Button14", {0, 160, 73, 17}, "Message 3");
    row("Edit4", {80, 160, 249, 21}, "NAME IS ORLAN ES QTH IS NR DALLAS");
    row("Button23", {336, 168, 73, 17}, "Message 6");
    row("Button24", {0, 184, 73, 25}, "Message 7");
    row("Button25", {80, 192, 73, 17}, "Message 8");
    row("Button26", {168, 192, 65, 17}, "Message 9");
    // A zero width sends the test to the branch that compares with the size hint, because a
    // label's size follows from the font of the machine.
    row("Label7", {240, 184, 0, 0}, "20");
    row("Label13", {264, 184, 0, 0}, "wpm");
    row("Label8", {240, 200, 0, 0}, "not calibrated");
    row("Edit6", {0, 216, 81, 21}, "", "Call Sign or spelled word");
    row("Button29", {88, 216, 25, 25}, "S", "Send Call Sign");
    row("Edit5", {120, 216, 121, 21}, "TU NR % NR %", "Serial Message");
    row("SpinEdit4", {248, 216, 65, 22}, "0", "Last Serial Number");
    row("Button27", {312, 216, 57, 17}, "Serial#", "Send Serial Number");
    row("Edit1", {384, 216, 25, 21}, "C");
    row("StatusBar1", {0, 241, 420, 19}, "");
}

void TstLayout::controls() {
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    QFETCH(QString, text);
    QFETCH(QString, hint);
    OperatorFixture f;
    auto w = f.makeWindow();
    QWidget* c = control(*w, name);
    QVERIFY(c);
    // isHidden() tells whether the control itself was hidden. isVisible() would be false for each
    // of them here, since the window is not shown.
    QVERIFY(!c->isHidden());
    const QRect actual = place(c, w->centralWidget());
    QCOMPARE(actual.topLeft(), rect.topLeft());
    if (rect.width() > 0)
        QCOMPARE(actual.size(), rect.size());
    else
        QCOMPARE(actual.size(), c->sizeHint());
    QCOMPARE(caption(c), text);
    QCOMPARE(c->toolTip(), hint);
}

// The eight visible toolbar controls stand side by side from the left, in order; the hidden
// calibration factor box takes no place.
void TstLayout::toolbarLeftToRight() {
    OperatorFixture f;
    auto w = f.makeWindow();
    const QList<QWidget*> order = {parts(w).SpeedButton1(), parts(w).SpeedButton2(),
                                   parts(w).SpeedButton5(), parts(w).SpinEdit1(),
                                   parts(w).SpeedButton3(), parts(w).BitBtn1(),
                                   parts(w).SpeedButton6(), parts(w).SpeedButton7()};
    QWidget* toolbar = parts(w).SpeedButton1()->parentWidget();
    QCOMPARE(toolbar->geometry(), QRect(0, 0, 420, 25));
    QCOMPARE(parts(w).SpinEdit2()->parentWidget(), toolbar);
    QVERIFY(parts(w).SpinEdit2()->isHidden());
    int x = 0;
    for (QWidget* c : order) {
        QCOMPARE(c->parentWidget(), toolbar);
        QCOMPARE(c->x(), x);
        QCOMPARE(c->height(), 22);
        x += c->width();
    }
}

void TstLayout::toolbarPictures() {
    OperatorFixture f;
    auto w = f.makeWindow();
    QList<QImage> pictures;
    for (QToolButton* b :
         {parts(w).SpeedButton1(), parts(w).SpeedButton2(), parts(w).SpeedButton5(),
          parts(w).SpeedButton3(), parts(w).SpeedButton6(), parts(w).SpeedButton7()}) {
        QVERIFY(!b->icon().isNull());
        pictures << b->icon().pixmap(16, 16).toImage();
    }
    // Each shows a picture of its own.
    for (int i = 0; i < pictures.size(); ++i)
        for (int j = i + 1; j < pictures.size(); ++j)
            QVERIFY2(pictures[i] != pictures[j], qPrintable(QStringLiteral("%1 %2").arg(i).arg(j)));
    QCOMPARE(parts(w).SpeedButton1()->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QCOMPARE(parts(w).SpeedButton5()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    QCOMPARE(parts(w).SpeedButton3()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
}

void TstLayout::hiddenControls() {
    OperatorFixture f;
    auto w = std::make_unique<TcwFm>(f.seams()); // with its own inner loop count
    for (QWidget* c :
         {static_cast<QWidget*>(parts(w).SpinEdit2()), static_cast<QWidget*>(parts(w).SpinEdit3()),
          static_cast<QWidget*>(parts(w).Button2()), static_cast<QWidget*>(parts(w).Button18()),
          static_cast<QWidget*>(parts(w).Button19()), static_cast<QWidget*>(parts(w).Button4()),
          static_cast<QWidget*>(parts(w).Button10()), static_cast<QWidget*>(parts(w).Label4()),
          static_cast<QWidget*>(parts(w).Label5()), static_cast<QWidget*>(parts(w).Label6()),
          static_cast<QWidget*>(parts(w).Label9()), static_cast<QWidget*>(parts(w).Label10()),
          static_cast<QWidget*>(parts(w).Label11()), static_cast<QWidget*>(parts(w).Label12())})
        QVERIFY(c->isHidden());
    QCOMPARE(parts(w).SpinEdit2()->value(), 400);
    QCOMPARE(parts(w).SpinEdit3()->value(), 1700000);
}

// Every visible control that takes input or runs a command takes part in Tab moves: none is
// left to the mouse. The five that do nothing but say so stay out of them (a click still reaches
// them).
void TstLayout::tabWalksEveryVisibleControl() {
    OperatorFixture f;
    auto w = f.makeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QStringList left;
    for (QWidget* c : w->centralWidget()->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(c) || qobject_cast<QLineEdit*>(c) ||
                             qobject_cast<QPlainTextEdit*>(c);
        if (!control || !c->isVisibleTo(w.get()) || takesTab(c))
            continue;
        // A spin box's arrows step from the keyboard by the Up and Down keys of its text box.
        if (qobject_cast<QToolButton*>(c) && dynamic_cast<platform::SpinEdit*>(c->parentWidget()))
            continue;
        left << QAccessible::queryAccessibleInterface(c)->text(QAccessible::Name);
    }
    left.sort();
    QCOMPARE(left, (QStringList{"EXIT (not available)", "Left arrow (not available)", "Message 8",
                                "Message 9", "Yellow picture (not available)"}));
}

namespace {

// Answers "(none)" when nothing has the focus, so the lost focus appears in the compared list
// instead of a null pointer being used.
QString focusName() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name)
                 : QStringLiteral("(none)");
}

} // namespace

// Tab from the keyboard line walks the window in this order and comes back to the keyboard
// line; Shift+Tab walks the same way back.
void TstLayout::tabOrder() {
    const QStringList order = {
        "Keyboard line",
        "Clear keyboard line",
        "TUNE",
        "Type-ahead",
        "Send type-ahead",
        "Clear type-ahead",
        "Message 1 (F1)",
        "Message 1 text",
        "Message 2 (F2)",
        "Message 2 text",
        "Message 3 (F3)",
        "Message 3 text",
        "Message 4 (F4)",
        "Message 5 (F5)",
        "Message 6 (F6)",
        "Message 7 (F7)",
        "Call sign",
        "Send call sign (S)",
        "Serial message",
        "Serial number",
        "Serial#",
        "Current character",
        "Set Up",
        "Speed (wpm)",
        "Calibrate",
        "Mem (keyer memories)",
        "Save messages and settings",
        "Transmit off: off",
        "Stop sending",
    };
    OperatorFixture f;
    auto w = f.makeWindow();
    f.showActive(*w);
    QStringList forward;
    for (int i = 0; i < order.size(); ++i) {
        forward << focusName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(forward, order);
    QCOMPARE(focusName(), order.first());
    QStringList backward;
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        backward.prepend(focusName());
    }
    QCOMPARE(backward, order);
}

void TstLayout::statusBarPanels() {
    OperatorFixture f;
    auto w = f.makeWindow();
    const QStringList texts = {"Version 0.91", "w.p.m.", "Not Calibrated", ""};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(parts(w).StatusBar1()->panelText(i), texts[i]);
    w->show(); // the panels take their places at the bar's first showing
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QList<QLabel*> panels = parts(w).StatusBar1()->findChildren<QLabel*>();
    QCOMPARE(panels.size(), 4);
    const QList<QRect> places = {
        {0, 0, 110, 19}, {110, 0, 100, 19}, {210, 0, 130, 19}, {340, 0, 80, 19}};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(panels[i]->geometry(), places[i]);
        QCOMPARE(panels[i]->alignment(), Qt::AlignCenter);
    }
}

// The tool tip of the status bar's speed panel tells the operator what the start-up printed: the
// keying priority and whether it protects the keying against other programs. This test asks for no
// priority.
void TstLayout::statusBarTellsWhetherKeyingIsProtected() {
    const platform::KeyingScheduling granted =
        platform::requestKeyingPriority(platform::PriorityRequest::None);
    OperatorFixture f;
    auto w = f.makeWindow();
    const QString tip = parts(w).StatusBar1()->panelToolTip(1);
    QCOMPARE(tip, QStringLiteral("Keying priority: ") + QString::fromStdString(granted.summary()));
    if (granted.nice >= 0)
        QVERIFY2(tip.contains(QStringLiteral("keying NOT protected")), qPrintable(tip));
    // The panels keep their own texts.
    QCOMPARE(parts(w).StatusBar1()->panelText(0), QStringLiteral("Version 0.91"));
}

void TstLayout::lastPanelReachesTheRightEnd() {
    OperatorFixture f;
    auto w = f.makeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    parts(w).StatusBar1()->resize(600, 19);
    QLabel* last = parts(w).StatusBar1()->findChildren<QLabel*>().at(3);
    QCOMPARE(last->geometry(), QRect(340, 0, 260, 19));
    parts(w).StatusBar1()->resize(300, 19);
    QCOMPARE(last->geometry(), QRect(340, 0, 0, 19));
}

namespace {

// The font a control shows its text in: a spin box's is its text box's.
QFont textFont(QWidget* c) {
    if (auto* s = dynamic_cast<platform::SpinEdit*>(c))
        return s->editor()->font();
    return c->font();
}

} // namespace

void TstLayout::boldFonts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("bold");
    // Both lists contain buttons, spin boxes and labels, for example SpinEdit4 bold and SpinEdit1
    // plain, so a font set for a whole class of controls would fail in one of them.
    for (const char* name : {"Button24", "SpinEdit4", "Button29", "Label7"})
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    for (const char* name : {"Button11", "Button27", "SpinEdit1", "Label13", "Label8", "Edit5"})
        QTest::newRow(name) << QString::fromLatin1(name) << false;
}

// Read from the shown window, under a style sheet that gives text boxes colours of their own as
// the program's visual style does.
void TstLayout::boldFonts() {
    QFETCH(QString, name);
    QFETCH(bool, bold);
    qApp->setStyleSheet(QStringLiteral("QLineEdit { background-color: #fff8e1; color: #2a2118; }"));
    // Takes the style sheet off the application on each way out, also when a check fails and
    // returns early. It would otherwise stay for the later tests, and keyingBoxesLimeOnBlack reads
    // colours that it could change. Being declared before the window, the guard runs after the
    // window is gone.
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    OperatorFixture f;
    auto w = f.makeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QWidget* c = control(*w, name);
    QVERIFY(c);
    QCOMPARE(textFont(c).bold(), bold);
    // font() gives the font that was asked for, QFontInfo the one the system really found. Both
    // are compared, so a bold request that ends in a plain face fails.
    QCOMPARE(QFontInfo(textFont(c)).bold(), bold);
}

void TstLayout::keyingBoxesLimeOnBlack_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fixedPitch"); // the current-character box has the window's font
    QTest::newRow("keyboard line") << "memo1" << true;
    QTest::newRow("current-character box") << "Edit1" << false;
}

// The keyboard line and the current-character box show lime text on black, in the colours the
// shown boxes paint with; in the keyboard line's font every character it can show (capitals,
// digits, signs) takes one advance, whichever monospaced faces the machine has.
void TstLayout::keyingBoxesLimeOnBlack() {
    QFETCH(QString, name);
    QFETCH(bool, fixedPitch);
    OperatorFixture f;
    auto w = f.makeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QWidget* c = control(*w, name);
    // Read from the palette of the shown box, so a style applied when the window appears is
    // already included.
    QCOMPARE(c->palette().color(QPalette::Base), QColor(Qt::black));
    QCOMPARE(c->palette().color(QPalette::Text), QColor(0, 255, 0));
    if (fixedPitch) {
        const QFontMetrics metrics(c->font());
        const int advance = metrics.horizontalAdvance(QLatin1Char('M'));
        // Rules out a font without usable widths, where all characters would agree at zero.
        QVERIFY(advance > 0);
        // Runs over the 95 printable ASCII characters and leaves out the 26 small letters, since
        // the keyboard line turns typed letters into capitals, as typedLettersCase checks. That
        // leaves 69 characters to compare with the width of M.
        for (char16_t ch = 0x20; ch < 0x7f; ++ch)
            if (ch < u'a' || ch > u'z')
                QVERIFY2(metrics.horizontalAdvance(QChar(ch)) == advance,
                         qPrintable(QStringLiteral("'%1' in %2")
                                        .arg(QChar(ch), QFontInfo(c->font()).family())));
    }
}

void TstLayout::typedLettersCase_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    for (const char* name : {"Edit2", "Edit3", "Edit4", "Edit6", "memo1", "Memo3", "Edit1"})
        QTest::newRow(name) << QString::fromLatin1(name) << QStringLiteral("CQ DE QZ5XUV");
    // The only box in the table that keeps the case. The typed text mixes small letters and
    // capitals, so this row fails both when letters are raised and when they are lowered.
    QTest::newRow("Edit5") << "Edit5" << QStringLiteral("cq de QZ5xuv");
}

// Lower-case letters typed into each box read back in capitals, or as typed in the
// serial-message box.
void TstLayout::typedLettersCase() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    OperatorFixture f;
    auto w = f.makeWindow();
    QWidget* c = control(*w, name);
    // Some boxes start with a text of their own, such as "DE QZ5XUV" in Edit2, which would
    // otherwise be mixed with the typed one. The two classes share no common base used here, hence
    // the two casts.
    if (auto* e = dynamic_cast<platform::Edit*>(c))
        e->setText(QString());
    else if (auto* m = dynamic_cast<platform::Memo*>(c))
        m->clear();
    // Sent as key events, not with setText, because the rule under test is about what the operator
    // types.
    QTest::keyClicks(c, QStringLiteral("cq de QZ5xuv"));
    QCOMPARE(caption(c), shown);
}

QTEST_MAIN(TstLayout)
#include "tst_layout.moc"
