#pragma once

#include <QLabel>

#include <functional>

class QAccessibleEvent;

namespace platform {

// Tells screen readers of a change of a control (its value, its text). A watcher, where one is
// set, sees every such event too, also when no screen reader listens: tests check with it what a
// screen reader would be told. An empty watcher ends the watching.
void announce(QAccessibleEvent& event);
void watchAnnouncements(std::function<void(QAccessibleEvent&)> watcher);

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
};

} // namespace platform
