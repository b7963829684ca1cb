#include "platform/dialog_presenter.h"

#include "platform/end_signals.h"

#include <QApplication>
#include <QMessageBox>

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

} // namespace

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

void RecordingDialogPresenter::message(const QString& title, const QString& text) {
    shown.push_back({Kind::Message, title, text});
}
void RecordingDialogPresenter::plainMessage(const QString& text) {
    shown.push_back({Kind::PlainMessage, QString(), text});
}
void RecordingDialogPresenter::error(const QString& text) {
    shown.push_back({Kind::Error, QString(), text});
}
void RecordingDialogPresenter::styleNotFound(const QString& text) {
    shown.push_back({Kind::StyleNotFound, QString(), text});
}

QStringList RecordingDialogPresenter::texts(Kind kind) const {
    QStringList out;
    for (const Shown& s : shown)
        if (s.kind == kind)
            out << s.text;
    return out;
}

} // namespace platform
