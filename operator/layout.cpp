#include "operator/morse.h"

#include "platform/process/scheduling.h"

#include "operator/toolbar_icons.h"
#include "platform/widgets/accessibility.h"

#include <QFontDatabase>
#include <QFontMetrics>

namespace {

// True when every character the keyboard line can show (it holds capitals only) takes the same
// advance in `font`. Qt's fixedPitch() is not enough: it reads a flag some monospaced faces
// ("Noto Sans Mono") do not set, and a proportional face may be handed out for "monospace".
bool equalAdvances(const QFont& font) {
    const QFontMetrics metrics(font);
    const int advance = metrics.horizontalAdvance(QLatin1Char('M'));
    for (char16_t c = 0x20; c < 0x7f; ++c) {
        if (c >= u'a' && c <= u'z')
            continue;
        if (metrics.horizontalAdvance(QChar(c)) != advance)
            return false;
    }
    return true;
}

// The keyboard line's face: the system's fixed font when its advances are equal, else the first
// installed family whose are, tried in the order of the common monospaced faces.
QFont lineFont(int pixelSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    if (equalAdvances(font))
        return font;
    QStringList families = {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono"),
                            QStringLiteral("Liberation Mono"),  QStringLiteral("Noto Mono"),
                            QStringLiteral("Nimbus Mono PS"),   QStringLiteral("Courier New")};
    for (const QString& family : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(family) && !families.contains(family))
            families << family;
    for (const QString& family : families) {
        if (!QFontDatabase::hasFamily(family))
            continue;
        QFont candidate(family);
        candidate.setPixelSize(pixelSize);
        if (equalAdvances(candidate))
            return candidate;
    }
    return font; // no monospaced face installed at all: the system's choice is the best left
}

// Places of the controls below the toolbar (left, top, width, height), their start captions or
// texts and their hints, as one table per kind of control.
struct ButtonRow {
    platform::Button* TcwFm::*button;
    const char* caption;
    QRect place;
    const char* hint;
};

struct EditRow {
    platform::Edit* TcwFm::*edit;
    const char* text;
    QRect place;
    bool upperCase;
    const char* hint;
};

struct MemoRow {
    platform::Memo* TcwFm::*memo;
    QRect place;
};

// Labels take the size of their text.
struct LabelRow {
    QLabel* TcwFm::*label;
    const char* text;
    QPoint place;
    bool bold;
};

// Hidden buttons that carry procedures.
struct HiddenButtonRow {
    platform::Button* TcwFm::*button;
    const char* caption;
};

constexpr int kStatusBarTop = 241;
constexpr int kStatusBarHeight = 19;

void setBold(QWidget* w) {
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

} // namespace

void TcwFm::buildLayout() {
    static const ButtonRow kButtons[] = {
        {&TcwFm::Button31, "TUNE", {328, 72, 57, 17}, nullptr},
        {&TcwFm::Button3, "Clear", {384, 72, 33, 17}, nullptr},
        {&TcwFm::Button15, "< Type Ahead", {336, 92, 73, 17}, nullptr},
        {&TcwFm::Button11, "Message 1", {0, 112, 73, 17}, nullptr},
        {&TcwFm::Button28, "Clear", {336, 112, 33, 17}, nullptr},
        {&TcwFm::Button13, "Message 2", {0, 136, 73, 17}, nullptr},
        {&TcwFm::Button21, "Message 4", {336, 136, 73, 17}, nullptr},
        {&TcwFm::Button22, "Message 5", {336, 152, 73, 17}, nullptr},
        {&TcwFm::Button14, "Message 3", {0, 160, 73, 17}, nullptr},
        {&TcwFm::Button23, "Message 6", {336, 168, 73, 17}, nullptr},
        {&TcwFm::Button24, "Message 7", {0, 184, 73, 25}, nullptr},
        {&TcwFm::Button25, "Message 8", {80, 192, 73, 17}, nullptr},
        {&TcwFm::Button26, "Message 9", {168, 192, 65, 17}, nullptr},
        {&TcwFm::Button29, "S", {88, 216, 25, 25}, "Send Call Sign"},
        {&TcwFm::Button27, "Serial#", {312, 216, 57, 17}, "Send Serial Number"},
    };
    static const EditRow kEdits[] = {
        {&TcwFm::Edit2, "DE QZ5XUV", {80, 112, 249, 21}, true, nullptr},
        {&TcwFm::Edit3, "RIG IS TS2000 WITH 100 W TO 3 EL YAGI", {80, 136, 249, 21}, true, nullptr},
        {&TcwFm::Edit4, "NAME IS ORLAN ES QTH IS NR DALLAS", {80, 160, 249, 21}, true, nullptr},
        {&TcwFm::Edit6, "", {0, 216, 81, 21}, true, "Call Sign or spelled word"},
        {&TcwFm::Edit5, "TU NR % NR %", {120, 216, 121, 21}, false, "Serial Message"},
        {&TcwFm::Edit1, "C", {384, 216, 25, 21}, true, nullptr},
    };
    static const MemoRow kMemos[] = {
        {&TcwFm::memo1, {0, 24, 417, 49}},
        {&TcwFm::Memo3, {0, 72, 329, 41}},
    };
    static const LabelRow kLabels[] = {
        {&TcwFm::Label7, "20", {240, 184}, true},
        {&TcwFm::Label13, "wpm", {264, 184}, false},
        {&TcwFm::Label8, "not calibrated", {240, 200}, false},
    };
    static const HiddenButtonRow kHiddenButtons[] = {
        {&TcwFm::Button2, "Set Up"},    {&TcwFm::Button18, "Calibrate"},
        {&TcwFm::Button19, "TimeDiff"}, {&TcwFm::Button4, "Is Cal?"},
        {&TcwFm::Button10, "Converge"},
    };

    setWindowTitle(QStringLiteral("vuzAZ"));
    QFont small = font(); // stands in for "MS Sans Serif" 8 point
    small.setPixelSize(11);
    setFont(small);
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    auto* client = new QWidget(this);
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    buildToolbar(client);

    const QFont terminal = lineFont(12); // for "Terminal"
    const QString lineColours = QStringLiteral("background-color: black; color: lime;");

    // Every control below the toolbar takes the focus by click and by Tab (the order of Tab
    // moves is set in accessibility.cpp).
    for (const MemoRow& row : kMemos) {
        platform::Memo* m = this->*row.memo = new platform::Memo(client);
        m->setGeometry(row.place);
        m->setFont(terminal);
        m->setUpperCase(true);
        m->setTabChangesFocus(true); // Tab never enters the text
        m->setFocusPolicy(Qt::StrongFocus);
    }
    memo1->setStyleSheet(lineColours);
    memo1->setDropEnter(true);

    for (const ButtonRow& row : kButtons) {
        platform::Button* b = this->*row.button =
                                  new platform::Button(QString::fromLatin1(row.caption), client);
        b->setGeometry(row.place);
        if (row.hint)
            b->setToolTip(QString::fromLatin1(row.hint));
        b->setFocusPolicy(Qt::StrongFocus);
    }
    // "Message 8" and "Message 9" do nothing: a click reaches them, Tab passes them by.
    Button25->setFocusPolicy(Qt::NoFocus);
    Button26->setFocusPolicy(Qt::NoFocus);
    setBold(Button24);
    setBold(Button29);
    // TUNE shows the hold as its checked state, which follows Tuning (tune.cpp).
    Button31->setStateByCode();

    for (const EditRow& row : kEdits) {
        platform::Edit* e = this->*row.edit = new platform::Edit(client);
        e->setGeometry(row.place);
        e->setUpperCase(row.upperCase);
        e->setText(QString::fromLatin1(row.text));
        if (row.hint)
            e->setToolTip(QString::fromLatin1(row.hint));
        e->setFocusPolicy(Qt::StrongFocus);
    }
    Edit1->setStyleSheet(lineColours);

    SpinEdit4 = new platform::SpinEdit(client);
    SpinEdit4->setGeometry(248, 216, 65, 22);
    SpinEdit4->setRange(0, 0); // no limits
    SpinEdit4->setText(QStringLiteral("0"));
    SpinEdit4->setToolTip(QStringLiteral("Last Serial Number"));
    SpinEdit4->setFocusPolicy(Qt::StrongFocus); // its text box takes the focus
    SpinEdit4->editor()->setFocusPolicy(Qt::StrongFocus);
    // Bold on the text box that shows the number: a style sheet rule for text boxes keeps a box
    // from taking the font of the spin box around it.
    setBold(SpinEdit4->editor());

    for (const LabelRow& row : kLabels) {
        // The speed and the calibration state are read by screen readers as named values.
        QLabel* l = this->*row.label = new platform::ValueLabel(client);
        l->setText(QString::fromLatin1(row.text));
        l->move(row.place);
        if (row.bold)
            setBold(l);
        l->adjustSize();
    }

    StatusBar1 = new platform::StatusBar({110, 100, 130, 100}, client);
    StatusBar1->setGeometry(0, kStatusBarTop, kClientWidth, kStatusBarHeight);
    StatusBar1->setFont(small);
    StatusBar1->setPanelText(0, QStringLiteral("Version 0.91"));
    StatusBar1->setPanelText(1, QStringLiteral("w.p.m."));
    StatusBar1->setPanelText(2, QStringLiteral("Not Calibrated"));
    StatusBar1->onResize = [this] { StatusBar1Resize(); };
    // On the speed panel: whether other programs can slow the keying down, as the start printed,
    // and later the speed the last send was keyed at.
    showSpeedPanelHint();

    // Hidden controls that hold values or carry procedures.
    SpinEdit3 = new platform::SpinEdit(client);
    SpinEdit3->setRange(10000, 90000000);
    SpinEdit3->setIncrement(10000);
    SpinEdit3->setText(QStringLiteral("1700000"));
    SpinEdit3->hide();
    for (const HiddenButtonRow& row : kHiddenButtons) {
        platform::Button* b = this->*row.button =
                                  new platform::Button(QString::fromLatin1(row.caption), client);
        b->hide();
    }
    for (QLabel** l : {&Label4, &Label5, &Label6, &Label9, &Label10, &Label11, &Label12}) {
        *l = new platform::Label(QString(), client);
        (*l)->hide();
    }

    memo1->onChange = [this] { memo1Change(); };
    Button3->onClick = [this] { Button3Click(); };
    Button15->onClick = [this] { Button15Click(); };
    Button28->onClick = [this] { Button28Click(); };
    Button2->onClick = [this] { Button2Click(); };
    Button18->onClick = [this] { Button18Click(); };
    Button19->onClick = [this] { Button19Click(); };
    Button4->onClick = [this] { Button4Click(); };
    Button10->onClick = [this] { Button10Click(); };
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

void TcwFm::buildToolbar(QWidget* client) {
    // 25 pixels high at the top left; its controls are 22 high and stand left to right in the
    // order of this table. The calibration factor box belongs to it but is never shown.
    constexpr int kToolbarHeight = 25;
    constexpr int kControlHeight = 22;
    constexpr int kControlTop = 1;
    auto* toolbar = new QWidget(client);
    toolbar->setGeometry(0, 0, kClientWidth, kToolbarHeight);

    const auto speedButton = [toolbar](const char* caption, const QIcon& picture) {
        auto* b = new platform::SpeedButton(QString::fromLatin1(caption), toolbar);
        b->setIcon(picture);
        b->setIconSize(QSize(12, 12));
        b->setToolButtonStyle(*caption ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        b->setAutoRaise(true);
        // Reached by Tab; a click leaves the focus where the operator types.
        b->setFocusPolicy(Qt::TabFocus);
        return b;
    };
    SpeedButton1 = speedButton("", pictures::yellowPicture());
    SpeedButton2 = speedButton("", pictures::greenDiscLeftArrow());
    SpeedButton5 = speedButton("Set Up", pictures::greenDiscRightArrow());
    SpinEdit1 = new platform::SpinEdit(toolbar);
    SpinEdit1->setRange(5, 70);
    SpinEdit1->setFocusPolicy(Qt::StrongFocus); // its text box takes the focus
    SpinEdit1->editor()->setFocusPolicy(Qt::StrongFocus);
    SpinEdit2 = new platform::SpinEdit(toolbar);
    SpinEdit2->setRange(20, 1100);
    SpinEdit2->hide();
    SpeedButton3 = speedButton("Calibrate", pictures::arrowsPointingApart());
    BitBtn1 = new platform::Button(QStringLiteral("Mem"), toolbar);
    BitBtn1->setFocusPolicy(Qt::StrongFocus);
    SpeedButton6 = speedButton("", pictures::floppyDisk());
    SpeedButton7 = speedButton("", pictures::redDiscCross());
    // The three picture buttons that only tell " Feature not available yet." stay out of the
    // Tab moves: a click still shows their box.
    for (platform::SpeedButton* b : {SpeedButton1, SpeedButton2, SpeedButton7})
        b->setFocusPolicy(Qt::NoFocus);

    struct ToolbarRow {
        QWidget* control;
        int width;
        const char* hint;
    };
    const ToolbarRow rows[] = {
        {SpeedButton1, 25, nullptr},
        {SpeedButton2, 32, nullptr},
        {SpeedButton5, 64, nullptr},
        {SpinEdit1, 40, "Desired code speed in wpm"},
        {SpinEdit2, 0,
         "Calibration Factor - Increase calibrate constant to reduce C wpm; Decrease to increase "
         "until the desired and actual wpm converge."},
        {SpeedButton3, 65, "Calibrate the code speed for your PC"},
        {BitBtn1, 32, "Configure the key memories."},
        {SpeedButton6, 24, nullptr},
        {SpeedButton7, 24, "EXIT"},
    };
    int x = 0;
    for (const ToolbarRow& row : rows) {
        if (row.hint)
            row.control->setToolTip(QString::fromLatin1(row.hint));
        if (row.control->isHidden())
            continue; // takes no place
        row.control->setGeometry(x, kControlTop, row.width, kControlHeight);
        x += row.width;
    }

    // Start values set before the handlers are bound: they run no handler.
    SpinEdit1->setText(QStringLiteral("20"));
    SpinEdit2->setText(QStringLiteral("400"));

    SpeedButton1->onClick = [this] { SpeedButton1Click(); };
    SpeedButton2->onClick = [this] { SpeedButton2Click(); };
    SpeedButton5->onClick = [this] { Button2Click(); };
    SpinEdit1->onChange = [this] { SpinEdit1Change(); };
    SpeedButton3->onClick = [this] { SpeedButton3Click(); };
    BitBtn1->onClick = [this] { BitBtn1Click(); };
    SpeedButton6->onClick = [this] { SpeedButton6Click(); };
    SpeedButton7->onClick = [this] { SpeedButton7Click(); };
}
