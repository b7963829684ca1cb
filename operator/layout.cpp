#include "operator/morse.h"

#include "platform/error_guard.h"

#include <QFontDatabase>
#include <QMenuBar>
#include <QStyle>

void TcwFm::buildLayout() {
    setWindowTitle(QStringLiteral("vuzAZ"));
    QFont small = font(); // stands in for "MS Sans Serif" 8 point
    small.setPixelSize(11);
    setFont(small);
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    auto* client = new QWidget(this);
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    QFont terminal = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    terminal.setPixelSize(12);
    const QString lineColours = QStringLiteral("background-color: black; color: lime;");

    // Toolbar: 25 pixels high, controls 22 high, left to right.
    auto* toolbar = new QWidget(client);
    toolbar->setGeometry(0, 0, kClientWidth, 25);
    SpeedButton5 = new platform::SpeedButton(QStringLiteral("Set Up"), toolbar);
    SpeedButton5->setGeometry(57, 1, 64, 22);
    SpinEdit1 = new platform::SpinEdit(toolbar);
    SpinEdit1->setGeometry(121, 1, 40, 22);
    SpinEdit1->setRange(5, 70);
    SpinEdit1->setToolTip(QStringLiteral("Desired code speed in wpm"));
    SpinEdit2 = new platform::SpinEdit(toolbar);
    SpinEdit2->setRange(20, 1100);
    SpinEdit2->setToolTip(QStringLiteral(
        "Calibration Factor - Increase calibrate constant to reduce C wpm; Decrease to increase "
        "until the desired and actual wpm converge."));
    SpinEdit2->hide();
    SpeedButton3 = new platform::SpeedButton(QStringLiteral("Calibrate"), toolbar);
    SpeedButton3->setGeometry(161, 1, 65, 22);
    SpeedButton3->setToolTip(QStringLiteral("Calibrate the code speed for your PC"));
    SpeedButton3->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    SpeedButton3->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SpeedButton5->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    SpeedButton5->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SpeedButton5->setIconSize(QSize(12, 12));
    SpeedButton3->setIconSize(QSize(12, 12));
    for (QWidget* w : {static_cast<QWidget*>(SpeedButton5), static_cast<QWidget*>(SpeedButton3)})
        w->setFocusPolicy(Qt::NoFocus);

    memo1 = new platform::Memo(client);
    memo1->setGeometry(0, 24, 417, 49);
    memo1->setFont(terminal);
    memo1->setStyleSheet(lineColours);
    memo1->setUpperCase(true);
    memo1->setDropEnter(true);
    memo1->setTabChangesFocus(true);

    Memo3 = new platform::Memo(client);
    Memo3->setGeometry(0, 72, 329, 41);
    Memo3->setFont(terminal);
    Memo3->setUpperCase(true);
    Memo3->setTabChangesFocus(true); // Tab never enters the text

    Button3 = new platform::Button(QStringLiteral("Clear"), client);
    Button3->setGeometry(384, 72, 33, 17);
    Button15 = new platform::Button(QStringLiteral("< Type Ahead"), client);
    Button15->setGeometry(336, 92, 73, 17);
    Button28 = new platform::Button(QStringLiteral("Clear"), client);
    Button28->setGeometry(336, 112, 33, 17);

    Label7 = new platform::Label(QStringLiteral("20"), client);
    Label7->move(240, 184);
    QFont bold = Label7->font();
    bold.setBold(true);
    Label7->setFont(bold);
    Label13 = new platform::Label(QStringLiteral("wpm"), client);
    Label13->move(264, 184);
    Label8 = new platform::Label(QStringLiteral("not calibrated"), client);
    Label8->setGeometry(240, 200, 100, 13);
    for (QLabel* l : {Label7, Label13})
        l->adjustSize();

    // Stored-message sending, serial number and TUNE.
    struct ButtonPlace {
        platform::Button** button;
        const char* caption;
        QRect place;
        const char* hint;
    };
    const ButtonPlace buttons[] = {
        {&Button31, "TUNE", {328, 72, 57, 17}, nullptr},
        {&Button11, "Message 1", {0, 112, 73, 17}, nullptr},
        {&Button13, "Message 2", {0, 136, 73, 17}, nullptr},
        {&Button21, "Message 4", {336, 136, 73, 17}, nullptr},
        {&Button22, "Message 5", {336, 152, 73, 17}, nullptr},
        {&Button14, "Message 3", {0, 160, 73, 17}, nullptr},
        {&Button23, "Message 6", {336, 168, 73, 17}, nullptr},
        {&Button24, "Message 7", {0, 184, 73, 25}, nullptr},
        {&Button25, "Message 8", {80, 192, 73, 17}, nullptr},
        {&Button26, "Message 9", {168, 192, 65, 17}, nullptr},
        {&Button29, "S", {88, 216, 25, 25}, "Send Call Sign"},
        {&Button27, "Serial#", {312, 216, 57, 17}, "Send Serial Number"},
    };
    for (const ButtonPlace& b : buttons) {
        *b.button = new platform::Button(QString::fromLatin1(b.caption), client);
        (*b.button)->setGeometry(b.place);
        if (b.hint)
            (*b.button)->setToolTip(QString::fromLatin1(b.hint));
        (*b.button)->setFocusPolicy(Qt::ClickFocus);
    }
    for (platform::Button* b : {Button24, Button29}) {
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
    }
    Button29->setFocusPolicy(Qt::StrongFocus); // "S" is one of the two stops of the Tab key

    struct EditPlace {
        platform::Edit** edit;
        const char* text;
        QRect place;
        bool upperCase;
        const char* hint;
    };
    const EditPlace edits[] = {
        {&Edit2, "DE QZ5XUV", {80, 112, 249, 21}, true, nullptr},
        {&Edit3, "RIG IS TS2000 WITH 100 W TO 3 EL YAGI", {80, 136, 249, 21}, true, nullptr},
        {&Edit4, "NAME IS ORLAN ES QTH IS NR DALLAS", {80, 160, 249, 21}, true, nullptr},
        {&Edit6, "", {0, 216, 81, 21}, true, "Call Sign or spelled word"},
        {&Edit5, "TU NR % NR %", {120, 216, 121, 21}, false, "Serial Message"},
    };
    for (const EditPlace& e : edits) {
        *e.edit = new platform::Edit(client);
        (*e.edit)->setGeometry(e.place);
        (*e.edit)->setUpperCase(e.upperCase);
        (*e.edit)->setText(QString::fromLatin1(e.text));
        if (e.hint)
            (*e.edit)->setToolTip(QString::fromLatin1(e.hint));
        (*e.edit)->setFocusPolicy(Qt::ClickFocus);
    }
    SpinEdit4 = new platform::SpinEdit(client);
    SpinEdit4->setGeometry(248, 216, 65, 22);
    SpinEdit4->setRange(0, 0); // no limits
    SpinEdit4->setText(QStringLiteral("0"));
    SpinEdit4->setToolTip(QStringLiteral("Last Serial Number"));
    SpinEdit4->editor()->setFocusPolicy(Qt::ClickFocus);
    {
        QFont f = SpinEdit4->font();
        f.setBold(true);
        SpinEdit4->setFont(f);
    }

    Edit1 = new platform::Edit(client);
    Edit1->setGeometry(384, 216, 25, 21);
    Edit1->setStyleSheet(lineColours);
    Edit1->setUpperCase(true);
    Edit1->setText(QStringLiteral("C"));

    StatusBar1 = new platform::StatusBar({110, 100, 130, 100}, client);
    StatusBar1->setGeometry(0, 241, kClientWidth, 19);
    StatusBar1->setPanelText(0, QStringLiteral("Version 0.91"));
    StatusBar1->setPanelText(1, QStringLiteral("w.p.m."));
    StatusBar1->setPanelText(2, QStringLiteral("Not Calibrated"));

    // Hidden controls that hold values or carry procedures.
    SpinEdit3 = new platform::SpinEdit(client);
    SpinEdit3->setRange(10000, 90000000);
    SpinEdit3->setIncrement(10000);
    SpinEdit3->setText(QStringLiteral("1700000"));
    SpinEdit3->hide();
    Button2 = new platform::Button(QStringLiteral("Set Up"), client);
    Button18 = new platform::Button(QStringLiteral("Calibrate"), client);
    Button19 = new platform::Button(QStringLiteral("TimeDiff"), client);
    Button4 = new platform::Button(QStringLiteral("Is Cal?"), client);
    Button10 = new platform::Button(QStringLiteral("Converge"), client);
    for (QWidget* b : {Button2, Button18, Button19, Button4, Button10})
        b->hide();
    for (QLabel** l : {&Label4, &Label5, &Label6, &Label9, &Label10, &Label11, &Label12}) {
        *l = new platform::Label(QString(), client);
        (*l)->hide();
    }

    // Start values set before the handlers are bound: they run no handler.
    SpinEdit1->setText(QStringLiteral("20"));
    SpinEdit2->setText(QStringLiteral("400"));

    // Only the controls reached by mouse or shortcut: none of these take part in Tab moves.
    for (QWidget* w : {static_cast<QWidget*>(memo1), static_cast<QWidget*>(Memo3),
                       static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Button3),
                       static_cast<QWidget*>(Button15), static_cast<QWidget*>(Button28)})
        w->setFocusPolicy(Qt::ClickFocus);

    memo1->onChange = [this] { memo1Change(); };
    Button3->onClick = [this] { Button3Click(); };
    Button15->onClick = [this] { Button15Click(); };
    Button28->onClick = [this] { Button28Click(); };
    Button2->onClick = [this] { Button2Click(); };
    SpeedButton5->onClick = [this] { Button2Click(); };
    SpinEdit1->onChange = [this] { SpinEdit1Change(); };
    Button18->onClick = [this] { Button18Click(); };
    Button19->onClick = [this] { Button19Click(); };
    Button4->onClick = [this] { Button4Click(); };
    Button10->onClick = [this] { Button10Click(); };
    SpeedButton3->onClick = [this] { SpeedButton3Click(); };
    Button11->onClick = [this] { Button11Click(); };
    Button13->onClick = [this] { Button13Click(); };
    Button14->onClick = [this] { Button14Click(); };
    Button21->onClick = [this] { Button21Click(); };
    Button22->onClick = [this] { Button22Click(); };
    Button23->onClick = [this] { Button23Click(); };
    Button24->onClick = [this] { Button24Click(); };
    Button29->onClick = [this] { Button29Click(); };
    Button27->onClick = [this] { Button27Click(); };
    Button31->onClick = [this] { Button31Click(); };
    // Button25 ("Message 8") and Button26 ("Message 9") have no handler: they do nothing.

    move(167, 124);
}

void TcwFm::buildMenu() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    Exit1 = file->addAction(QStringLiteral("Exit"));
    QMenu* calibrate = menuBar()->addMenu(QStringLiteral("Calibrate"));
    Calibratewpm1 = calibrate->addAction(QStringLiteral("Calibrate wpm"));
    QMenu* shortCuts = menuBar()->addMenu(QStringLiteral("Short-Cuts"));
    // Each send item performs the click of its button, so a function key and a mouse click run
    // the same handler.
    struct SendItem {
        QAction** action;
        const char* caption;
        Qt::Key key;
        platform::Button* button;
    };
    const SendItem sendItems[] = {
        {&SendMsg11, "Send Msg #1", Qt::Key_F1, Button11},
        {&SendMsg21, "Send Msg #2", Qt::Key_F2, Button13},
        {&SendMsg31, "Send Msg #3", Qt::Key_F3, Button14},
        {&SendMsg41, "Send Msg #4", Qt::Key_F4, Button21},
        {&SendMsg51, "Send Msg #5", Qt::Key_F5, Button22},
        {&SendMsg61, "Send Msg #6", Qt::Key_F6, Button23},
        {&SendCallsign1, "Send Callsign", Qt::Key_F7, Button24},
    };
    for (const SendItem& item : sendItems) {
        QAction* a = shortCuts->addAction(QString::fromLatin1(item.caption));
        a->setShortcut(QKeySequence(item.key));
        a->setShortcutContext(Qt::ApplicationShortcut);
        platform::registerMenuShortcut(a->shortcut());
        platform::Button* button = item.button;
        connect(a, &QAction::triggered, this,
                [button] { platform::runGuarded([button] { button->Click(); }); });
        *item.action = a;
    }
    shortCuts->addSeparator();
    Calibrate2 = shortCuts->addAction(QStringLiteral("Calibrate"));
    Calibrate2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));

    for (QAction* a : {Exit1, Calibratewpm1, Calibrate2}) {
        a->setShortcutContext(Qt::ApplicationShortcut);
        platform::registerMenuShortcut(a->shortcut());
    }
    connect(Exit1, &QAction::triggered, this,
            [this] { platform::runGuarded([this] { Exit1Click(); }); });
    connect(Calibratewpm1, &QAction::triggered, this,
            [this] { platform::runGuarded([this] { Calibratewpm1Click(); }); });
    connect(Calibrate2, &QAction::triggered, this,
            [this] { platform::runGuarded([this] { Calibrate2Click(); }); });
}
