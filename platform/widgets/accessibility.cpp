#include "platform/widgets/accessibility.h"

#include "platform/widgets/notice_speaker.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace platform {

namespace {

std::function<void(QAccessibleEvent&)>& announcementWatcher() {
    static std::function<void(QAccessibleEvent&)> watcher;
    return watcher;
}

// What a screen reader sees of a ValueLabel: a static text whose value and text are the text it
// shows, and whose name says what the value is and then the value ("Keying line: RTS"): screen
// readers read a label by its name alone. Where the label has words for its text, those are
// read. The text is read-only: no caret, no selection.
class ValueLabelInterface : public QAccessibleWidget, public ShownTextInterface {
public:
    explicit ValueLabelInterface(ValueLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText), ShownTextInterface(false) {}

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
        case QAccessible::Name: {
            const QString what = label()->accessibleName();
            if (what.isEmpty() || shown().isEmpty())
                return what.isEmpty() ? shown() : what;
            return what + QStringLiteral(": ") + shown();
        }
        case QAccessible::Value:
            return shown();
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    void* interface_cast(QAccessible::InterfaceType kind) override {
        if (kind == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(kind);
    }

private:
    ValueLabel* label() const { return static_cast<ValueLabel*>(widget()); }
    QString shown() const override { return label()->spokenText(); }
};

QAccessibleInterface* valueLabelFactory(const QString&, QObject* object) {
    if (auto* label = dynamic_cast<ValueLabel*>(object))
        return new ValueLabelInterface(label);
    return nullptr;
}

std::function<void(const QString&)>& saidWatcher() {
    static std::function<void(const QString&)> watcher;
    return watcher;
}

} // namespace

void say(QWidget* from, const QString& text, SayWhen when) {
    Q_UNUSED(from);
    if (saidWatcher())
        saidWatcher()(text);
    // Told as a notification of an accessible application of its own, which answers the screen
    // reader from a thread of its own while this one keys (notice_speaker.h). A changed name or
    // description of a control does not do: Qt sends the object in place of the text, and Orca
    // reads the change only of the focused control. Nothing is started where no assistive
    // technology listens.
    if (!text.isEmpty() && QAccessible::isActive())
        NoticeSpeaker::instance().tell(text, when == SayWhen::Idle);
}

namespace {

std::function<bool(QAccessibleEvent&)>& holdBackRule() {
    static std::function<bool(QAccessibleEvent&)> rule;
    return rule;
}

QAccessible::UpdateHandler& handlerBefore() {
    static QAccessible::UpdateHandler before = nullptr;
    return before;
}

void heldBackUpdate(QAccessibleEvent* event) {
    if (holdBackRule() && holdBackRule()(*event))
        return;
    // Passed on as without this handler: to the one before it, or to the platform's bridge.
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(handlerBefore());
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

} // namespace

void holdBackUpdates(std::function<bool(QAccessibleEvent&)> holdBack) {
    static const bool installed = [] {
        handlerBefore() = QAccessible::installUpdateHandler(&heldBackUpdate);
        return true;
    }();
    Q_UNUSED(installed);
    holdBackRule() = std::move(holdBack);
}

void watchSaid(std::function<void(const QString&)> watcher) {
    saidWatcher() = std::move(watcher);
}

void announce(QAccessibleEvent& event) {
    if (announcementWatcher())
        announcementWatcher()(event);
    QAccessible::updateAccessibility(&event);
}

void watchAnnouncements(std::function<void(QAccessibleEvent&)> watcher) {
    announcementWatcher() = std::move(watcher);
}

void nameControl(QWidget* control, const QString& name, const QString& description) {
    control->setAccessibleName(name);
    control->setAccessibleDescription(description.isEmpty() ? control->toolTip() : description);
}

// The base label is made without a text: a text set while the label is still only a QLabel
// would let the toolkit make and keep a plain label's interface for it.
ValueLabel::ValueLabel(QWidget* parent) : QLabel(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(&valueLabelFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setTextFormat(Qt::PlainText);
}

} // namespace platform
