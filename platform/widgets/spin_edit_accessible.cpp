#include "platform/widgets/spin_edit_accessible.h"

#include "platform/widgets/accessibility.h"
#include "platform/widgets/exception_catcher.h"
#include "platform/widgets/spin_edit.h"

#include <QAccessibleWidget>
#include <QFontMetrics>

#include <climits>

namespace platform {

namespace {

// What a screen reader sees of a spin box: its text box, which has the focus, is a spin button
// with the box's name, its value (the number the box reads) and the text it shows. Orca reads it
// as "Speed (wpm) 20 spin button" and speaks each new value that Up or Down sets.
class SpinBoxInterface : public QAccessibleWidget,
                         public QAccessibleValueInterface,
                         public QAccessibleTextInterface {
public:
    SpinBoxInterface(QLineEdit* editor, SpinEdit* box)
        : QAccessibleWidget(editor, QAccessible::SpinBox), m_box(box) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = !editor()->isReadOnly();
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return editor()->text();
        return QAccessibleWidget::text(kind);
    }

    void* interface_cast(QAccessible::InterfaceType kind) override {
        if (kind == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        if (kind == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(kind);
    }

    // --- value: the number the box reads, its range and its step ---------------------------
    QVariant currentValue() const override { return m_box->value(); }
    // A value set by a screen reader is the operator's: it runs as a typed change does.
    void setCurrentValue(const QVariant& value) override {
        const std::int32_t v = value.toInt();
        runGuarded([this, v] { m_box->setValue(v); });
    }
    QVariant maximumValue() const override { return limited() ? m_box->maximum() : INT32_MAX; }
    QVariant minimumValue() const override { return limited() ? m_box->minimum() : INT32_MIN; }
    QVariant minimumStepSize() const override { return m_box->increment(); }

    // --- text: what the box shows, with its caret and selection -----------------------------
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(shown().size()); }
    int cursorPosition() const override { return editor()->cursorPosition(); }
    void setCursorPosition(int position) override { editor()->setCursorPosition(position); }
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index == 0 && editor()->hasSelectedText()) {
            *start = editor()->selectionStart();
            *end = editor()->selectionEnd();
        }
    }
    int selectionCount() const override { return editor()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { editor()->deselect(); }
    void setSelection(int, int start, int end) override {
        editor()->setSelection(start, end - start);
    }
    // Where the character stands on the screen, measured from the start of the shown text.
    QRect characterRect(int offset) const override {
        const QString t = shown();
        if (offset < 0 || offset >= t.size())
            return QRect();
        const QFontMetrics metrics(editor()->font());
        const QRect area = editor()->contentsRect().marginsRemoved(editor()->textMargins());
        const QRect local(area.left() + metrics.horizontalAdvance(t.left(offset)), area.top(),
                          metrics.horizontalAdvance(t.at(offset)), area.height());
        return QRect(editor()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return editor()->cursorPositionAt(editor()->mapFromGlobal(point));
    }
    void scrollToSubstring(int start, int) override { editor()->setCursorPosition(start); }
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return QString();
    }

private:
    QLineEdit* editor() const { return static_cast<QLineEdit*>(widget()); }
    QString shown() const { return editor()->text(); }
    bool limited() const { return !(m_box->minimum() == 0 && m_box->maximum() == 0); }

    SpinEdit* m_box;
};

QAccessibleInterface* spinEditFactory(const QString&, QObject* object) {
    auto* editor = qobject_cast<QLineEdit*>(object);
    if (!editor)
        return nullptr;
    auto* box = dynamic_cast<SpinEdit*>(editor->parentWidget());
    if (!box || box->editor() != editor)
        return nullptr;
    return new SpinBoxInterface(editor, box);
}

} // namespace

void installSpinEditInterface() {
    static const bool installed = [] {
        QAccessible::installFactory(&spinEditFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void announceSpinValue(SpinEdit* box) {
    QAccessibleValueChangeEvent event(box->editor(), box->value());
    announce(event);
}

} // namespace platform
