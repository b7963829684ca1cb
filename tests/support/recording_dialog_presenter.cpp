/*
 * Turns every call for a box into an entry appended to `shown`, tagged with its kind, so the
 * caller goes on at once and a test reads the entries back in call order.
 */
#include "recording_dialog_presenter.h"

namespace platform {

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
void RecordingDialogPresenter::offer(QWidget* /*parent*/, const QString& title, const QString& text,
                                     const QString& action, std::function<void()> run) {
    // The action is only stored: nothing runs until a test calls the entry's `run`.
    shown.push_back({Kind::Offer, title, text, action, std::move(run)});
}

QStringList RecordingDialogPresenter::texts(Kind kind) const {
    QStringList out;
    for (const Shown& s : shown)
        if (s.kind == kind)
            out << s.text;
    return out;
}

} // namespace platform
