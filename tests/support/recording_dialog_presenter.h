#pragma once

#include "platform/widgets/dialog_presenter.h"

#include <QStringList>
#include <QVector>

#include <functional>

namespace platform {

// The boxes a window would show, kept in order instead of shown, for the tests and the probes.
class RecordingDialogPresenter : public DialogPresenter {
public:
    enum class Kind { Message, PlainMessage, Error, StyleNotFound, Offer };
    struct Shown {
        Kind kind;
        QString title;
        QString text;
        QString action = QString();          // an offer's button
        std::function<void()> run = nullptr; // what it runs: a test presses the button so
    };
    void message(const QString& title, const QString& text) override;
    void plainMessage(const QString& text) override;
    void error(const QString& text) override;
    void styleNotFound(const QString& text) override;
    void beep() override { ++beeps; }
    void offer(QWidget* parent, const QString& title, const QString& text, const QString& action,
               std::function<void()> run) override;

    QVector<Shown> shown;
    int beeps = 0;
    QStringList texts(Kind kind) const;
};

} // namespace platform
