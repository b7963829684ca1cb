/*
 * Creates the widgets of the keyer memory window at fixed pixel positions: a tab widget with two
 * pages and a Close button lying over it. Small tables drive the loops that create the rows,
 * headers and buttons and store them in the window's member pointers. The constructor has to run
 * this first, because naming, tab order and handler binding use those pointers. No handler is
 * bound yet, so the starting texts set here run none of the window's change handling.
 */
#include "memories/ozocwinputforms.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QTabWidget>

namespace {

// Labels and panels take their colours from their own style sheet, ahead of the program's style.
QString infoTipBackground() {
    // The colour is written into the string as a fixed value, so fields styled with it don't
    // follow a later palette change.
    return QStringLiteral("background-color: %1;")
        .arg(QApplication::palette().color(QPalette::ToolTipBase).name());
}

// A pointSize of 0 keeps the inherited font size; the parent owns the returned label.
QLabel* panel(const QString& caption, const QRect& place, int pointSize, QWidget* parent) {
    auto* p = new QLabel(caption, parent);
    p->setTextFormat(Qt::PlainText);
    p->setGeometry(place);
    p->setAlignment(Qt::AlignCenter);
    p->setFrameStyle(QFrame::Panel | QFrame::Raised);
    QFont f = p->font();
    f.setBold(true);
    if (pointSize > 0)
        f.setPointSize(pointSize);
    p->setFont(f);
    p->setStyleSheet(QStringLiteral("color: grey;"));
    return p;
}

} // namespace

void TkeyerControl::buildLayout() {
    setWindowTitle(QStringLiteral("Keyer Management"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    QFont small = font(); // stands in for "MS Sans Serif" 8 point
    // 8 point at 96 dots per inch is 8 * 96 / 72 = 10.7, hence 11 pixels. A pixel size keeps the
    // text in proportion to the fixed geometry below.
    small.setPixelSize(11);
    setFont(small);
    resize(kClientWidth, kClientHeight);

    PageControl1 = new QTabWidget(this);
    PageControl1->setGeometry(0, 0, 441, 265);
    // Created without a parent; addTab gives the pages to the tab widget, which then owns them.
    TabSheet1 = new QWidget;
    TabSheet2 = new QWidget;
    PageControl1->addTab(TabSheet1, QStringLiteral("Keyer Memories"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Other"));
    PageControl1->setCurrentWidget(TabSheet1);

    // Page "Keyer Memories": one row per memory, its letter, name field and message field.
    struct Row {
        const char* letter;
        // Address of the member pointer, so that the loop can store the new widget in the window;
        // the member itself is still unset here.
        platform::Edit** name;
        platform::Edit** message;
        int top;
    };
    const Row rows[] = {
        {"A", &Edit7, &Edit1, 16},    {"B", &Edit8, &Edit2, 40},    {"C", &Edit9, &Edit3, 64},
        {"D", &Edit10, &Edit4, 88},   {"E", &Edit11, &Edit5, 112},  {"F", &Edit12, &Edit6, 136},
        {"G", &Edit14, &Edit16, 160}, {"H", &Edit15, &Edit17, 184},
    };
    const QString fieldColour = infoTipBackground();
    QFont letterFont = font();
    letterFont.setBold(true);
    letterFont.setPointSize(10);
    for (const Row& r : rows) {
        auto* letter = new QLabel(QString::fromLatin1(r.letter), TabSheet1);
        letter->setFont(letterFont);
        letter->setStyleSheet(QStringLiteral("color: navy;"));
        // Two pixels down centres the 17-pixel letter on the 21-pixel fields.
        letter->setGeometry(16, r.top + 2, 14, 17);

        *r.name = new platform::Edit(TabSheet1);
        (*r.name)->setGeometry(32, r.top, 105, 21);
        (*r.name)->setText(QStringLiteral("empty"));
        (*r.name)->setStyleSheet(fieldColour);

        *r.message = new platform::Edit(TabSheet1);
        (*r.message)->setGeometry(144, r.top, 281, 21);
        (*r.message)->setUpperCase(true);
        (*r.message)->setText(QStringLiteral("EMPTY"));
        (*r.message)->setStyleSheet(fieldColour);
    }

    struct Header {
        QLabel** label;
        const char* caption;
        int left;
        bool bold;
        const char* hint;
    };
    // nameControls reuses the "Name" hint as the screen-reader description of the name fields.
    const Header headers[] = {
        {&LabelName, "Name", 40, true, "Only 8 characters used on labels"},
        {&LabelMessage, "Message (up to 256 characters / spaces)", 176, false, nullptr},
    };
    for (const Header& h : headers) {
        *h.label = new QLabel(QString::fromLatin1(h.caption), TabSheet1);
        QFont f = font();
        f.setBold(h.bold);
        (*h.label)->setFont(f);
        (*h.label)->setStyleSheet(QStringLiteral("color: navy;"));
        (*h.label)->move(h.left, 0);
        (*h.label)->adjustSize();
        if (h.hint)
            (*h.label)->setToolTip(QString::fromLatin1(h.hint));
    }

    Panel1 = panel(QStringLiteral("Keyer  Memories"), {8, 200, 345, 17}, 0, TabSheet1);

    struct ButtonPlace {
        platform::Button** button;
        const char* caption;
        QRect place;
        const char* hint;
        QWidget* parent;
    };
    // Close belongs to the window, not to a page, so it shows on both tabs and its place counts
    // from the window's corner.
    const ButtonPlace buttons[] = {
        {&Button6, "LOAD", {8, 218, 33, 17}, "Load Keyer Settings", TabSheet1},
        {&Button7, "SAVE", {48, 218, 33, 17}, "Save the A..F Keyer Memories", TabSheet1},
        {&Button1, "< Save", {127, 57, 50, 25}, nullptr, TabSheet2},
        {&BitBtn1, "Close", {368, 235, 57, 25}, nullptr, this},
    };
    for (const ButtonPlace& b : buttons) {
        *b.button = new platform::Button(QString::fromLatin1(b.caption), b.parent);
        (*b.button)->setGeometry(b.place);
        if (b.hint)
            (*b.button)->setToolTip(QString::fromLatin1(b.hint));
    }
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogAbortButton));
    BitBtn1->raise(); // above the page control, in its free lower right corner

    Edit13 = new platform::Edit(TabSheet1);
    Edit13->setGeometry(96, 218, 57, 21);
    Edit13->setUpperCase(true);
    // Shown until LOAD, run at the end of the constructor, puts in the call sign from the settings
    // file.
    Edit13->setText(QStringLiteral("QZ5XUV"));
    Edit13->setToolTip(QStringLiteral("Your call sign. Change and press save."));
    Edit13->setStyleSheet(fieldColour);
    {
        QFont f = Edit13->font();
        f.setBold(true);
        Edit13->setFont(f);
    }

    // Page "Other".
    Panel2 = panel(QStringLiteral("Other"), {0, 8, 417, 17}, 10, TabSheet2);
    RadioGroup1 = new platform::RadioGroup(QStringLiteral("CW Output Port"), TabSheet2);
    RadioGroup1->setGeometry(8, 40, 113, 81);
    // The order matters: RadioGroup1Click and FormShow take index 0 as DTR and 1 as RTS.
    RadioGroup1->setItems({QStringLiteral("COM DTR"), QStringLiteral("COM RTS")});
    RadioGroup1->setItemIndex(0); // before the handler is bound: runs nothing
}
