#pragma once

#include "platform/widgets/controls.h"

#include <QWidget>

#include <cstdint>

class QToolButton;

namespace platform {

// Integer spin box. Its value is its text read as a decimal integer, or the minimum when the
// text is not one. The text may lie outside the range while typed; leaving the box clamps it (a
// further change). Arrows step by the increment and clamp. Typing accepts digits, "+", "-" and
// the decimal separator. Minimum = maximum = 0 means no limit. Every change of the text runs the
// change handler: directly when code sets it, inside the error guard when the user does.
class SpinEdit : public QWidget {
public:
    explicit SpinEdit(QWidget* parent = nullptr);

    Handler onChange;

    void setRange(std::int32_t minimum, std::int32_t maximum);
    void setIncrement(std::int32_t increment) { m_increment = increment; }
    std::int32_t increment() const { return m_increment; }
    std::int32_t minimum() const { return m_min; }
    std::int32_t maximum() const { return m_max; }

    std::int32_t value() const;
    void setValue(std::int32_t value); // clamps into the range
    QString text() const;
    void setText(const QString& text);

    // The arrows' action, also run by the Up and Down keys.
    void step(int steps);

    QLineEdit* editor() const { return m_edit; }
    QToolButton* upArrow() const { return m_up; }
    QToolButton* downArrow() const { return m_down; }

    // Names the box for screen readers: the box and its text box take `name` and `description`
    // (the hint when empty), the arrows "`name` up" and "`name` down".
    void setAccessibleNames(const QString& name, const QString& description = QString());

private:
    std::int32_t clamp(std::int64_t v) const;
    bool limited() const { return !(m_min == 0 && m_max == 0); }
    void textChangedByUser();
    void leaveBox();

    QLineEdit* m_edit;
    QToolButton* m_up;
    QToolButton* m_down;
    std::int32_t m_min = 0;
    std::int32_t m_max = 0;
    std::int32_t m_increment = 1;
    friend class SpinLineEdit;
};

} // namespace platform
