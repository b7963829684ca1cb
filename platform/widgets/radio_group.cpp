/*
 * Keeps a column of radio buttons and one selected index in step, whether code or the user moves
 * the selection. Both paths store the index before onClick runs, so the handler reads the new one.
 * While code moves the check mark, m_byCode keeps the group's signals from being taken for a
 * user's choice.
 */
#include "platform/widgets/radio_group.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace platform {

RadioGroup::RadioGroup(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 4, 4);
    // Mouse and arrow keys both arrive here, once for the item that becomes checked.
    connect(m_group, &QButtonGroup::idToggled, this,
            [this](int id, bool checked) { userToggled(id, checked); });
}

void RadioGroup::setItems(const QStringList& items) {
    // Deleting a button also takes it out of the group and the layout.
    for (QRadioButton* b : m_buttons)
        delete b;
    m_buttons.clear();
    m_index = -1;
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items.at(i), this);
        // The id is the list position, so userToggled can use it as the index.
        m_group->addButton(b, i);
        layout()->addWidget(b);
        m_buttons.append(b);
    }
}

QStringList RadioGroup::items() const {
    QStringList out;
    for (const QRadioButton* b : m_buttons)
        out << b->text();
    return out;
}

void RadioGroup::check(int index) {
    m_byCode = true;
    if (index >= 0 && index < m_buttons.size()) {
        m_buttons.at(index)->setChecked(true);
    } else if (QAbstractButton* current = m_group->checkedButton()) {
        // An exclusive group refuses to uncheck its last item.
        m_group->setExclusive(false);
        current->setChecked(false);
        m_group->setExclusive(true);
    }
    m_byCode = false;
}

void RadioGroup::setItemIndex(int index) {
    // With three items, 3 becomes -1 and clears the selection.
    if (index < -1 || index >= m_buttons.size())
        index = -1;
    if (index == m_index)
        return;
    m_index = index;
    check(index);
    if (onClick)
        onClick();
}

void RadioGroup::userToggled(int index, bool checked) {
    // Going from item 0 to 2 signals both: 0 unchecked stops here, 2 checked passes.
    if (m_byCode || !checked || index == m_index)
        return;
    m_index = index;
    runGuarded(onClick);
}

} // namespace platform
