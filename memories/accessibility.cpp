#include "memories/ozocwinputforms.h"

#include "platform/widgets/accessibility.h"

#include <QRadioButton>
#include <QTabWidget>

// How the window reads to a screen reader and the order of its Tab moves. Names and
// descriptions are metadata: no caption or text on the screen changes.

namespace {

// Name and message field of the memory rows A to H, top to bottom.
std::array<std::pair<platform::Edit*, platform::Edit*>, 8> memoryRows(const TkeyerControl& w) {
    return {{{w.Edit7, w.Edit1},
             {w.Edit8, w.Edit2},
             {w.Edit9, w.Edit3},
             {w.Edit10, w.Edit4},
             {w.Edit11, w.Edit5},
             {w.Edit12, w.Edit6},
             {w.Edit14, w.Edit16},
             {w.Edit15, w.Edit17}}};
}

} // namespace

void TkeyerControl::nameControls() {
    using platform::nameControl;
    char letter = 'A';
    for (const auto& [name, message] : memoryRows(*this)) {
        // A name field gives the operator window's message button its caption.
        nameControl(name, QStringLiteral("Memory %1 name").arg(QLatin1Char(letter)),
                    LabelName->toolTip());
        // Messages A to F hold 24 characters (the header above them says otherwise): a screen
        // reader tells the limit, and a key past it is refused with a beep.
        const bool limited = letter <= 'F';
        nameControl(
            message, QStringLiteral("Memory %1 message").arg(QLatin1Char(letter)),
            limited
                ? QStringLiteral("At most %1 characters; a key past them beeps.").arg(kMessageLimit)
                : QString());
        ++letter;
    }
    nameControl(Edit13, QStringLiteral("Own call sign"));
    nameControl(Button1, QStringLiteral("Save keying line"),
                QStringLiteral("Stores the CW Output Port choice."));
    nameControl(BitBtn1, QString(), QStringLiteral("Hides this window."));
}

void TkeyerControl::orderTabMoves() {
    // Tab walks the page tabs, the memory rows A to H (name, then message), LOAD, SAVE and the
    // call sign; on the page "Other" the line choice and "< Save"; then "Close".
    QList<QWidget*> order = {PageControl1};
    for (const auto& [name, message] : memoryRows(*this))
        order << name << message;
    order << Button6 << Button7 << Edit13;
    for (QRadioButton* item : RadioGroup1->findChildren<QRadioButton*>())
        order << item;
    order << Button1 << BitBtn1;
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}
