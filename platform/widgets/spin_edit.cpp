#include "platform/widgets/spin_edit.h"

#include "keyer/conversions.h"
#include "platform/widgets/accessibility.h"
#include "platform/widgets/spin_edit_accessible.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>

namespace platform {

namespace {

// Lets through the digits 0 to 9, signs and the decimal separator, in any order: the box reads
// what it can. Other digits (Arabic-Indic, full-width) are refused, since the box would read them
// as its minimum while showing a number.
class SpinCharsValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        const QChar separator = QLocale().decimalPoint().at(0);
        for (QChar c : input) {
            const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
            if (!digit && c != QLatin1Char('+') && c != QLatin1Char('-') && c != separator)
                return Invalid;
        }
        return Intermediate;
    }
};

} // namespace

// The editor part of the spin box: reports leaving the box, steps with Up and Down, and leaves
// menu shortcuts to the menu.
class SpinLineEdit : public QLineEdit {
public:
    explicit SpinLineEdit(SpinEdit* owner) : QLineEdit(owner), m_owner(owner) {}

protected:
    bool event(QEvent* e) override {
        if (yieldToMenuShortcut(e, hasSelectedText()))
            return true;
        return QLineEdit::event(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        QLineEdit::focusOutEvent(e);
        // A menu that opens or another window that becomes active takes the focus only for a
        // while: the box is left only when the focus moves to another control.
        if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason)
            m_owner->leaveBox();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
            runGuarded([this, e] { m_owner->step(e->key() == Qt::Key_Up ? 1 : -1); });
            return;
        }
        QLineEdit::keyPressEvent(e);
    }

private:
    SpinEdit* m_owner;
};

SpinEdit::SpinEdit(QWidget* parent) : QWidget(parent) {
    installSpinEditInterface(); // before the text box is made
    m_edit = new SpinLineEdit(this);
    m_edit->setValidator(new SpinCharsValidator(m_edit));
    m_up = new QToolButton(this);
    m_down = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        b->setFixedWidth(14);
    }
    auto* arrows = new QVBoxLayout;
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    arrows->addWidget(m_up);
    arrows->addWidget(m_down);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_edit);
    row->addLayout(arrows);
    setFocusProxy(m_edit);

    connect(m_edit, &QLineEdit::textEdited, this, [this] { textChangedByUser(); });
    // Every new text, typed or set by code, is a new value for a screen reader.
    connect(m_edit, &QLineEdit::textChanged, this, [this] { announceSpinValue(this); });
    connect(m_up, &QToolButton::clicked, this, [this] { runGuarded([this] { step(1); }); });
    connect(m_down, &QToolButton::clicked, this, [this] { runGuarded([this] { step(-1); }); });
}

void SpinEdit::setRange(std::int32_t minimum, std::int32_t maximum) {
    m_min = minimum;
    m_max = maximum;
}

std::int32_t SpinEdit::clamp(std::int64_t v) const {
    if (limited())
        v = std::clamp<std::int64_t>(v, m_min, m_max);
    else
        v = std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX);
    return static_cast<std::int32_t>(v);
}

std::int32_t SpinEdit::value() const {
    std::int32_t v = 0;
    if (keyer::tryStrToInt(m_edit->text().toStdString(), v))
        return v;
    return m_min;
}

void SpinEdit::setValue(std::int32_t value) {
    setText(QString::number(clamp(value)));
}

QString SpinEdit::text() const {
    return m_edit->text();
}

void SpinEdit::setText(const QString& text) {
    if (text == m_edit->text())
        return;
    m_edit->setText(text);
    if (onChange)
        onChange();
}

void SpinEdit::step(int steps) {
    setValue(
        clamp(static_cast<std::int64_t>(value()) + static_cast<std::int64_t>(steps) * m_increment));
}

void SpinEdit::setAccessibleNames(const QString& name, const QString& description) {
    const QString about = description.isEmpty() ? toolTip() : description;
    nameControl(this, name, about);
    nameControl(m_edit, name, about);
    nameControl(m_up, name + QStringLiteral(" up"),
                QStringLiteral("One step up; the Up key in the box does the same."));
    nameControl(m_down, name + QStringLiteral(" down"),
                QStringLiteral("One step down; the Down key in the box does the same."));
}

void SpinEdit::textChangedByUser() {
    runGuarded(onChange);
}

void SpinEdit::leaveBox() {
    if (!limited())
        return;
    const std::int32_t v = value();
    if (v < m_min || v > m_max)
        runGuarded([this, v] { setValue(v); });
}

} // namespace platform
