#pragma once

#include <QString>
#include <QVector>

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
};

class QtDialogPresenter : public DialogPresenter {
public:
    void message(const QString& title, const QString& text) override;
    void plainMessage(const QString& text) override;
    void error(const QString& text) override;
    void styleNotFound(const QString& text) override;
};

class RecordingDialogPresenter : public DialogPresenter {
public:
    enum class Kind { Message, PlainMessage, Error, StyleNotFound };
    struct Shown {
        Kind kind;
        QString title;
        QString text;
    };
    void message(const QString& title, const QString& text) override;
    void plainMessage(const QString& text) override;
    void error(const QString& text) override;
    void styleNotFound(const QString& text) override;
    void beep() override { ++beeps; }

    QVector<Shown> shown;
    int beeps = 0;
    QStringList texts(Kind kind) const;
};

} // namespace platform
