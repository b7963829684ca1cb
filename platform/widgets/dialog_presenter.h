#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace platform {

// Every box the program shows, and its beep, go through this interface: production shows modal
// Qt boxes and beeps, tests record the calls.
class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;
    // A message box with a title, a text and one OK button.
    virtual void message(const QString& title, const QString& text) = 0;
    // A plain message box (no icon, one OK button) titled with the program's name.
    virtual void plainMessage(const QString& text) = 0;
    // The error box for an error that ended a handler.
    virtual void error(const QString& text) = 0;
    // The dialog for a visual style that cannot be found, with a Close button.
    virtual void styleNotFound(const QString& text) = 0;
    // The desktop's beep: a key or a paste that a control refused.
    virtual void beep();
    // A box that does not wait for an answer, so that keying goes on while it is shown: a title,
    // a text, a button `action` that runs `run` and a button "Not now". It belongs to `parent`
    // and goes with it. A presenter that has no such box shows the text as a message.
    virtual void offer(QWidget* parent, const QString& title, const QString& text,
                       const QString& action, std::function<void()> run);
};

class QtDialogPresenter : public DialogPresenter {
public:
    void message(const QString& title, const QString& text) override;
    void plainMessage(const QString& text) override;
    void error(const QString& text) override;
    void styleNotFound(const QString& text) override;
    void offer(QWidget* parent, const QString& title, const QString& text, const QString& action,
               std::function<void()> run) override;
};

} // namespace platform
