#pragma once

#include "platform/widgets/exception_catcher.h"

#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <functional>

class QEvent;
class QInputMethodEvent;
class QMimeData;

namespace platform {

using Handler = std::function<void()>;

// Upper-cases a to z only; every other character stays as it is.
QString upperAsciiLetters(const QString& text);

// Keys of the main menu's shortcuts. They act from every window and win over the focused text
// box, which would otherwise take keys such as Ctrl+C for itself.
void registerMenuShortcut(const QKeySequence& key);
// True (and the event ignored) when `event` is the shortcut-override query for a menu shortcut
// that the text box `box` leaves to the menu. The one exception is the copy key (Ctrl+C) in a
// box with selected text: there the operator means to copy, and the box copies; without a
// selection nothing can be copied, and the key runs the menu's command (Calibrate).
bool yieldToMenuShortcut(QEvent* event, bool boxHasSelection);

// Gives `button`, whose checked state only code sets, the screen-reader interface of such a
// button: a check box, checked or not, whose "press" and "toggle" both press the button, so that
// the state is the handler's to change (the toolkit's "toggle" would flip it without the handler).
void useStateButtonInterface(QAbstractButton* button);

// A label that shows its text as it is: a text from a file or the operator that looks like
// HTML ("<b>RTS</b>") is not rendered as rich text.
class Label : public QLabel {
public:
    explicit Label(const QString& text = QString(), QWidget* parent = nullptr);
};

// One-line text box. It has no length limit of its own. setText runs the change handler once,
// synchronously, only when the text differs; a user's edit runs it once per change, inside the
// error guard.
class Edit : public QLineEdit {
public:
    explicit Edit(QWidget* parent = nullptr);

    Handler onChange;
    void setUpperCase(bool on) { m_upperCase = on; }
    void setText(const QString& text);
    // True while the change handler runs for an edit of the operator's (a key, a paste), also
    // when the handler sets the text again.
    bool editedByUser() const { return m_userEditing; }

protected:
    bool event(QEvent* event) override;

private:
    void userEdited();
    bool m_upperCase = false;
    bool m_userEditing = false;
};

// Multi-line text area with the same change rule as Edit (every user edit runs the handler once,
// also one that leaves the text as it was, such as a letter typed over the same selected letter);
// clear() runs no handler. Options: typed
// or pasted letters become capitals; Enter is dropped.
class Memo : public QPlainTextEdit {
public:
    explicit Memo(QWidget* parent = nullptr);

    Handler onChange;
    void setUpperCase(bool on) { m_upperCase = on; }
    void setDropEnter(bool on) { m_dropEnter = on; }

    QString text() const { return m_text; }
    void setText(const QString& text);
    void clear();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void documentChanged();
    void replaceByCode(const QString& text);
    QString m_text;
    bool m_byCode = false;
    bool m_userEditing = false; // a key, paste, drop or input-method edit is under way
    bool m_upperCase = false;
    bool m_dropEnter = false;
};

// A button whose handler runs directly when code calls Click() (also on a hidden button, so
// errors reach the caller) and inside the error guard when the user clicks it.
template <class Base> class Clickable : public Base {
public:
    explicit Clickable(const QString& caption = QString(), QWidget* parent = nullptr)
        : Base(parent) {
        setText(caption);
        QObject::connect(this, &QAbstractButton::clicked, this, [this] { runGuarded(onClick); });
    }
    Handler onClick;
    void Click() {
        if (onClick)
            onClick();
    }

    // The caption is shown as it is: captions come from the memory names and the call sign in
    // the keyer settings file, and an "&" there must neither vanish nor make a keyboard
    // shortcut that clicks the button.
    void setText(const QString& caption) {
        m_caption = caption;
        Base::setText(QString(caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
        nameFromCaption();
    }
    QString text() const { return m_caption; }

    // Makes the button show an on/off state that only code sets (setChecked): a press runs the
    // handler and leaves the state to it, so the state never runs ahead of what the handler did.
    // A screen reader reads the button as a check box, checked or not checked, and speaks each
    // change of the state.
    // A screen reader's own "toggle" of the state presses the button instead (see
    // StateButtonInterface).
    void setStateByCode() {
        Base::setCheckable(true);
        m_stateByCode = true;
        useStateButtonInterface(this);
    }
    bool stateByCode() const { return m_stateByCode; }

    // A screen reader reads the caption as the button's name; with `name` it reads what `name`
    // makes of the caption instead, from now on and after every change of the caption (a message
    // button adds its key to the memory name).
    void readCaptionAs(std::function<QString(const QString&)> name) {
        m_name = std::move(name);
        nameFromCaption();
    }

protected:
    void nextCheckState() override {
        if (!m_stateByCode)
            Base::nextCheckState();
    }

private:
    void nameFromCaption() {
        if (m_name)
            Base::setAccessibleName(m_name(m_caption));
    }

    QString m_caption;
    std::function<QString(const QString&)> m_name;
    bool m_stateByCode = false;
};

using Button = Clickable<QPushButton>;
using SpeedButton = Clickable<QToolButton>;

} // namespace platform
