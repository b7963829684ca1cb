/*
 * Text boxes, labels and buttons that keep the user's edits apart from changes made by code. A
 * user's edit comes in through a Qt signal, is upper-cased where that option is on, and runs the
 * change handler inside runGuarded; setText calls the handler directly, so its exception reaches
 * the caller. Both text boxes ask yieldToMenuShortcut before their Qt base handles an event, and
 * it looks in the set that registerMenuShortcut fills.
 */
#include "platform/widgets/controls.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QSet>
#include <QTextCursor>

#include <limits>

namespace platform {
namespace {

QSet<QKeyCombination>& menuShortcuts() {
    static QSet<QKeyCombination> keys;
    return keys;
}

bool hasLowerAscii(const QString& text) {
    for (QChar c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            return true;
    return false;
}

} // namespace

// One character replaces one, so the length stays the same and a caret position saved before the
// call still fits: "ab1é" becomes "AB1é".
QString upperAsciiLetters(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

void registerMenuShortcut(const QKeySequence& key) {
    // An empty sequence has no first key; of several key strokes the first alone is stored.
    if (!key.isEmpty())
        menuShortcuts().insert(key[0]);
}

bool yieldToMenuShortcut(QEvent* event, bool boxHasSelection) {
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!menuShortcuts().contains(key->keyCombination()))
        return false;
    if (boxHasSelection && key->matches(QKeySequence::Copy))
        return false; // the box takes the key and copies
    key->ignore();    // not taken by the text box: the shortcut map gets the key
    // True ends the box's event() here; its Qt base class could otherwise accept the query and
    // keep the key.
    return true;
}

// --- A button whose state code sets ------------------------------------------------------------

namespace {

class StateButtonInterface : public QAccessibleWidget {
public:
    explicit StateButtonInterface(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::CheckBox) {}

    QString text(QAccessible::Text kind) const override {
        // Read through QAbstractButton, text() is the caption with doubled ampersands, not the one
        // Clickable keeps: "R&&D" is read as "R&D".
        if (kind == QAccessible::Name && button()->accessibleName().isEmpty())
            return QString(button()->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction(), toggleAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction() || action == toggleAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// The two button types share no Clickable base, so each is tried in turn; another Clickable type
// needs its own cast here to get the state interface.
bool isStateButton(QObject* object) {
    if (auto* b = dynamic_cast<Clickable<QPushButton>*>(object))
        return b->stateByCode();
    if (auto* b = dynamic_cast<Clickable<QToolButton>*>(object))
        return b->stateByCode();
    return false;
}

QAccessibleInterface* stateButtonFactory(const QString&, QObject* object) {
    return isStateButton(object) ? new StateButtonInterface(static_cast<QAbstractButton*>(object))
                                 : nullptr;
}

} // namespace

void useStateButtonInterface(QAbstractButton* button) {
    // The factory is installed once for the program. It asks stateByCode(), so the button's flag
    // must be set before this call.
    static const bool installed = [] {
        QAccessible::installFactory(&stateButtonFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // An interface the toolkit made for the button before (its caption was set) is made anew.
    QAccessible::deleteAccessibleInterface(
        QAccessible::uniqueId(QAccessible::queryAccessibleInterface(button)));
}

// --- Label ------------------------------------------------------------------------------------

Label::Label(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
}

// --- Edit -------------------------------------------------------------------------------------

Edit::Edit(QWidget* parent) : QLineEdit(parent) {
    // The toolkit cuts texts at 32,767 characters by default; this box keeps any length.
    setMaxLength(std::numeric_limits<int>::max());
    // textEdited comes from user edits and not from setText, so a change by code does not run the
    // handler twice.
    connect(this, &QLineEdit::textEdited, this, [this] { userEdited(); });
}

void Edit::setText(const QString& text) {
    if (text == QLineEdit::text())
        return;
    QLineEdit::setText(text);
    if (onChange)
        onChange();
}

void Edit::userEdited() {
    if (m_upperCase && hasLowerAscii(QLineEdit::text())) {
        // Setting the text moves the caret to the end. With "b" typed between "A" and "C" the
        // caret is at 2; setting "ABC" would leave it at 3.
        const int pos = cursorPosition();
        QLineEdit::setText(upperAsciiLetters(QLineEdit::text()));
        setCursorPosition(pos);
    }
    const QScopedValueRollback editing(m_userEditing, true);
    runGuarded(onChange);
}

bool Edit::event(QEvent* event) {
    if (yieldToMenuShortcut(event, hasSelectedText()))
        return true;
    return QLineEdit::event(event);
}

// --- Memo -------------------------------------------------------------------------------------

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent) {
    connect(this, &QPlainTextEdit::textChanged, this, [this] { documentChanged(); });
}

// textChanged arrives during the change itself, so m_byCode must be set around it for
// documentChanged to ignore it; m_text is updated here instead. From "CQ" to "CQ TEST" just "
// TEST" is inserted. An empty old text, a prefix of any text, goes to setPlainText.
void Memo::replaceByCode(const QString& text) {
    m_byCode = true;
    if (!m_text.isEmpty() && text.startsWith(m_text)) {
        // Appending (the common case while sending): insert the tail only.
        QTextCursor c(document());
        c.movePosition(QTextCursor::End);
        c.insertText(text.mid(m_text.size()));
    } else {
        setPlainText(text);
    }
    m_byCode = false;
    m_text = text;
    // The caret follows the end of the text, where the operator goes on typing.
    moveCursor(QTextCursor::End);
}

void Memo::setText(const QString& text) {
    if (text == m_text)
        return;
    replaceByCode(text);
    if (onChange)
        onChange();
}

void Memo::clear() {
    m_byCode = true;
    QPlainTextEdit::clear();
    m_byCode = false;
    m_text.clear();
}

void Memo::documentChanged() {
    if (m_byCode)
        return;
    QString now = toPlainText();
    // Qt reports some non-changes (a format change); a user's edit is a change even when it
    // leaves the text as it was (typing "Q" over a selected "Q", pasting the same text).
    if (now == m_text && !m_userEditing)
        return;
    if (m_upperCase && hasLowerAscii(now)) {
        const int pos = textCursor().position();
        // Without the flag, setPlainText would enter documentChanged again and the handler would
        // run twice.
        m_byCode = true;
        now = upperAsciiLetters(now);
        setPlainText(now);
        QTextCursor c = textCursor();
        c.setPosition(pos);
        setTextCursor(c);
        m_byCode = false;
    }
    // Stored before the handler runs, so that text() gives it the new value.
    m_text = now;
    runGuarded(onChange);
}

bool Memo::event(QEvent* event) {
    if (yieldToMenuShortcut(event, textCursor().hasSelection()))
        return true;
    return QPlainTextEdit::event(event);
}

void Memo::keyPressEvent(QKeyEvent* event) {
    if (m_dropEnter && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        return;
    }
    // Tells documentChanged that the change is the user's. The rollback restores the former value,
    // not false: a paste by key sets the flag here and again in insertFromMimeData, and it stays
    // true when that returns.
    const QScopedValueRollback editing(m_userEditing, true);
    QPlainTextEdit::keyPressEvent(event);
}

void Memo::insertFromMimeData(const QMimeData* source) {
    const QScopedValueRollback editing(m_userEditing, true);
    QPlainTextEdit::insertFromMimeData(source);
}

void Memo::inputMethodEvent(QInputMethodEvent* event) {
    const QScopedValueRollback editing(m_userEditing, true);
    QPlainTextEdit::inputMethodEvent(event);
}

} // namespace platform
