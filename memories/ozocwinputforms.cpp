#include "memories/ozocwinputforms.h"

#include "operator/morse.h"
#include "platform/widgets/exception_catcher.h"

#include <QShowEvent>

TkeyerControl::TkeyerControl(TcwFm& cwFm, QWidget* parent) : QWidget(parent), m_cwFm(cwFm) {
    buildLayout();
    nameControls();
    orderTabMoves();
    bindHandlers();
    m_cwFm.attachMemoryWindow(
        this, [this] { return Edit4->text(); }, [this] { Button7Click(); });
    // An error of LOAD is shown; start-up goes on.
    platform::runGuarded([this] { FormCreate(); });
}

TkeyerControl::~TkeyerControl() {
    m_cwFm.detachMemoryWindow();
}

void TkeyerControl::bindHandlers() {
    Edit1->onChange = [this] { Edit1Change(); };
    Edit2->onChange = [this] { Edit2Change(); };
    Edit3->onChange = [this] { Edit3Change(); };
    Edit4->onChange = [this] { Edit4Change(); };
    Edit5->onChange = [this] { Edit5Change(); };
    Edit6->onChange = [this] { Edit6Change(); };
    // Fields G and H share field F's handler and so have no limit of their own.
    Edit16->onChange = [this] { Edit6Change(); };
    Edit17->onChange = [this] { Edit6Change(); };
    RadioGroup1->onClick = [this] { RadioGroup1Click(); };
    Button1->onClick = [this] { Button1Click(); };
    Button6->onClick = [this] { Button6Click(); };
    Button7->onClick = [this] { Button7Click(); };
    BitBtn1->onClick = [this] { BitBtn1Click(); };
}

std::array<platform::Edit*, 6> TkeyerControl::messageFields() const {
    return {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6};
}

std::array<platform::Edit*, 6> TkeyerControl::nameFields() const {
    return {Edit7, Edit8, Edit9, Edit10, Edit11, Edit12};
}

void TkeyerControl::FormCreate() {
    Button6Click();
}

void TkeyerControl::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Restoring a minimised window is no showing of the window.
    if (!event->spontaneous())
        platform::runGuarded([this] { FormShow(); });
}

void TkeyerControl::FormShow() {
    RadioGroup1->setItemIndex(m_cwFm.selectedLine() == QLatin1String("DTR") ? 0 : 1);
}

// A text set by code or by the operator runs the handler again once cut; that second run finds
// 24 characters and stops. What the operator typed or pasted past the limit is refused audibly.
void TkeyerControl::holdMessageLimit(platform::Edit* field) {
    if (field->text().size() <= kMessageLimit)
        return;
    const bool refused = field->editedByUser();
    field->setText(field->text().left(kMessageLimit));
    if (refused)
        m_cwFm.dialogs().beep();
}

void TkeyerControl::Edit1Change() {
    holdMessageLimit(Edit1);
}
void TkeyerControl::Edit2Change() {
    holdMessageLimit(Edit2);
}
void TkeyerControl::Edit3Change() {
    holdMessageLimit(Edit3);
}
void TkeyerControl::Edit4Change() {
    holdMessageLimit(Edit4);
}
void TkeyerControl::Edit5Change() {
    holdMessageLimit(Edit5);
}
void TkeyerControl::Edit6Change() {
    holdMessageLimit(Edit6);
}

void TkeyerControl::RadioGroup1Click() {
    m_cwFm.selectKeyingLine(RadioGroup1->itemIndex() == 0 ? QStringLiteral("DTR")
                                                          : QStringLiteral("RTS"));
    Button1Click();
    m_cwFm.showKeyingLine();
}

void TkeyerControl::Button1Click() {
    m_cwFm.chooseKeyingLine();
}

void TkeyerControl::BitBtn1Click() {
    hide();
}
