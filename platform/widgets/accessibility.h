#pragma once

#include <QAccessible>

#include <QLabel>

#include <functional>

class QAccessibleEvent;

namespace platform {

// Tells screen readers of a change of a control (its value, its text). A watcher, where one is
// set, sees every such event too, also when no screen reader listens: tests check with it what a
// screen reader would be told. An empty watcher ends the watching.
void announce(QAccessibleEvent& event);
void watchAnnouncements(std::function<void(QAccessibleEvent&)> watcher);

// Says `text` to the operator's screen reader without taking the keyboard focus from where it
// is: a send that starts or ends, a calibration, a state the operator switched. `from` is the
// window the message belongs to. A watcher, where one is set, hears every message, also when no
// screen reader listens; an empty watcher ends the watching.
// `when` SendUnderWay: told while a send keys, between two of its characters: the message does
// not wait for the screen reader to read it, so that no gap on the air grows.
enum class SayWhen { Idle, SendUnderWay };
void say(QWidget* from, const QString& text, SayWhen when = SayWhen::Idle);
void watchSaid(std::function<void(const QString&)> watcher);

// Holds back the toolkit's own change events for the screen reader for which `holdBack` says
// yes; every other event goes out as before. A text that changes once a character while a send
// keys would have the screen reader ask the window about each change, which the window answers
// only between two characters, until the reader lags the whole send behind and says nothing of
// what is said meanwhile. An empty function lets every event through again.
void holdBackUpdates(std::function<bool(QAccessibleEvent&)> holdBack);

// Gives `control` the name a screen reader reads for it (what it is, in the operator's words)
// and its description (what it does). Without a description of its own, the control's hint
// (tool tip) is its description. Nothing on the screen changes.
void nameControl(QWidget* control, const QString& name, const QString& description = QString());

// A label that shows a value, such as a status panel: a screen reader reads what the value is
// and the value it shows ("Keying line: RTS"), and the value alone as its value and text.
// Without a name of its own it reads like a plain label. The text is shown as it is, never as
// rich text.
class ValueLabel : public QLabel {
public:
    explicit ValueLabel(QWidget* parent = nullptr);

    // Words a screen reader reads in place of the shown text, where the text is a short form that
    // reads badly ("DTR+"); empty: the shown text.
    void setSpokenText(const QString& spoken) { m_spoken = spoken; }
    QString spokenText() const { return m_spoken.isEmpty() ? text() : m_spoken; }

private:
    QString m_spoken;
};

// The text interface of a control that shows one read-only text, `shown()`: no caret moves and
// no selection can be made. With `wholeSelected` the text reads as selected as a whole (the
// chosen item of a list), else nothing is selected and the caret is at the start.
class ShownTextInterface : public QAccessibleTextInterface {
public:
    explicit ShownTextInterface(bool wholeSelected) : m_wholeSelected(wholeSelected) {}
    virtual QString shown() const = 0;

    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(shown().size()); }
    int cursorPosition() const override { return m_wholeSelected ? characterCount() : 0; }
    void setCursorPosition(int) override {}
    void selection(int index, int* start, int* end) const override {
        *start = 0;
        *end = m_wholeSelected && index == 0 ? characterCount() : 0;
    }
    int selectionCount() const override { return m_wholeSelected && !shown().isEmpty() ? 1 : 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return QString();
    }

private:
    bool m_wholeSelected;
};

} // namespace platform
