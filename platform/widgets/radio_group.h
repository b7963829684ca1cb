#pragma once

#include "platform/widgets/controls.h"

#include <QGroupBox>
#include <QStringList>
#include <QVector>

class QButtonGroup;
class QRadioButton;

namespace platform {

// A captioned group of radio items, at most one selected (index -1: none). Setting the index by
// code runs the click handler directly, and only when the index changes; a user's choice of
// another item runs it inside the error guard; a click on the item already selected runs nothing.
class RadioGroup : public QGroupBox {
public:
    explicit RadioGroup(const QString& caption, QWidget* parent = nullptr);

    Handler onClick;

    void setItems(const QStringList& items); // the selection becomes -1
    QStringList items() const;
    int itemIndex() const { return m_index; }
    void setItemIndex(int index);
    QRadioButton* item(int index) const { return m_buttons.value(index); }

private:
    void check(int index);
    void userToggled(int index, bool checked);

    QButtonGroup* m_group;
    QVector<QRadioButton*> m_buttons;
    int m_index = -1;
    bool m_byCode = false;
};

} // namespace platform
