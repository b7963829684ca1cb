#include "platform/widgets/dialog_presenter.h"

#include "platform/process/end_signals.h"

#include "platform/widgets/exception_catcher.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace platform {
namespace {

// Box texts separate their lines with LF CR; show them as plain line breaks.
QString displayText(QString text) {
    return text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
}

// Every box shows its text as it is, never as rich text: texts can come from files or the
// operator. Runs the box and waits until it is closed. The box belongs to the active window, so
// that it stays over it and is never a top-level window of its own.
void runBox(QMessageBox::Icon icon, const QString& title, const QString& text,
            QMessageBox::StandardButton button) {
    // Once the program has been asked to end, nobody may be there to answer a box: none opens.
    if (EndSignals::caught())
        return;
    QMessageBox box(icon, title, text, button, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Puts `box` beside `parent` where the screen has room (right, left, below, above), so that it
// covers none of the window that goes on keying behind it; else it stays over the window.
void placeBeside(QWidget* box, const QWidget* parent) {
    if (!parent || !parent->screen())
        return;
    box->adjustSize();
    const QRect window = parent->frameGeometry();
    const QRect screen = parent->screen()->availableGeometry();
    // The frame the window manager adds is not known before the box is shown: a margin for it.
    const QSize size = box->size() + QSize(16, 40);
    constexpr int kGap = 8;
    const QPoint places[] = {
        {window.right() + kGap, window.top()},
        {window.left() - kGap - size.width(), window.top()},
        {window.left(), window.bottom() + kGap},
        {window.left(), window.top() - kGap - size.height()},
    };
    for (const QPoint& place : places) {
        if (screen.contains(QRect(place, size))) {
            box->move(place);
            return;
        }
    }
}

} // namespace

void DialogPresenter::offer(QWidget* /*parent*/, const QString& title, const QString& text,
                            const QString& /*action*/, std::function<void()> /*run*/) {
    message(title, text);
}

void QtDialogPresenter::message(const QString& title, const QString& text) {
    runBox(QMessageBox::NoIcon, title, displayText(text), QMessageBox::Ok);
}

void QtDialogPresenter::plainMessage(const QString& text) {
    runBox(QMessageBox::NoIcon, QApplication::applicationName(), displayText(text),
           QMessageBox::Ok);
}

void QtDialogPresenter::error(const QString& text) {
    runBox(QMessageBox::Critical, QApplication::applicationName(), displayText(text),
           QMessageBox::Ok);
}

void QtDialogPresenter::styleNotFound(const QString& text) {
    runBox(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Close);
}

void DialogPresenter::beep() {
    QApplication::beep();
}

void QtDialogPresenter::offer(QWidget* parent, const QString& title, const QString& text,
                              const QString& action, std::function<void()> run) {
    if (EndSignals::caught())
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, title, displayText(text),
                                QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // Keys typed into the keyboard line go on to be keyed there: the box does not take them.
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    QPushButton* act = box->addButton(action, QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Not now"), QMessageBox::RejectRole);
    box->setDefaultButton(act);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [act, run = std::move(run)](QAbstractButton* clicked) {
                         if (clicked == act)
                             runGuarded(run);
                     });
    placeBeside(box, parent);
    box->show();
}

} // namespace platform
