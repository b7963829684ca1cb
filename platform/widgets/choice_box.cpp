#include "platform/widgets/choice_box.h"

#include "platform/widgets/accessibility.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>

namespace platform {

namespace {

// A combo box whose value is also its text: the chosen item's text, selected as a whole.
class ChoiceBoxInterface : public QAccessibleWidget, public ShownTextInterface {
public:
    explicit ChoiceBoxInterface(QComboBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox), ShownTextInterface(true) {}

    // The name is the box's own accessible name or, without one, the label whose buddy it is.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return shown();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view()->isVisible();
        return s;
    }

    // The list of choices is the one child, as for the toolkit's own combo box.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == box()->view() ? 0 : -1;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction())
            box()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

    void* interface_cast(QAccessible::InterfaceType kind) override {
        if (kind == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(kind);
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
    QString shown() const override { return box()->currentText(); }
};

QAccessibleInterface* choiceBoxFactory(const QString&, QObject* object) {
    if (auto* box = dynamic_cast<ChoiceBox*>(object))
        return new ChoiceBoxInterface(box);
    return nullptr;
}

} // namespace

ChoiceBox::ChoiceBox(QWidget* parent) : QComboBox(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(&choiceBoxFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // The new value comes as selected text in place of the old one, which a screen reader
    // speaks. It is told as an insertion only: the removal of the old value would be read out
    // first as a deleted selection.
    connect(this, &QComboBox::currentTextChanged, this, [this](const QString& now) {
        QAccessibleTextInsertEvent event(this, 0, now);
        announce(event);
    });
}

} // namespace platform
