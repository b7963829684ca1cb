#include "operator/morse.h"

#include "operator/toolbar_icons.h"
#include "platform/process/end_signals.h"
#include "platform/serial/line_guard.h"
#include "platform/widgets/accessibility.h"
#include "platform/widgets/stop_key_watch.h"

#include <QAction>

// One command stops whatever keys the transmitter: Escape from either window, "Short-Cuts" >
// "Stop Sending" and the toolbar's "Stop". The texts the operator's commands send go out one at a
// time (SendQueue); each says when it starts and how it ended, for the operator who cannot watch
// the keyboard line.

namespace {

QString capitalized(const QString& text) {
    return text.isEmpty() ? text : text.at(0).toUpper() + text.mid(1);
}

} // namespace

void TcwFm::requestSend(const QString& name, std::function<void()> send) {
    const bool queued = m_sendQueue.request(name, [this, name, send = std::move(send)] {
        if (m_ended)
            return; // waited for a send that the end of the program cut short
        const Sender::Mark begun = m_sender.mark();
        platform::say(this, QStringLiteral("Sending %1").arg(name));
        send();
        // A stopped send was told by the stop; a send cut by the guard by its box.
        // A send waiting behind this one may start at once: its gap is not stretched.
        if (!m_ended && !m_sender.cutSince(begun))
            platform::say(this, capitalized(name) + QStringLiteral(" sent"),
                          platform::SayWhen::SendUnderWay);
    });
    if (queued)
        platform::say(this, capitalized(name) + QStringLiteral(" waits for the send before it"),
                      platform::SayWhen::SendUnderWay);
}

void TcwFm::runWaitingSends() {
    // From the message loop: never inside the handler that ended the send before.
    QMetaObject::invokeMethod(
        this, [this] { platform::runGuarded([this] { m_sendQueue.runWaiting(); }); },
        Qt::QueuedConnection);
}

void TcwFm::StopSending1Click() {
    QStringList stopped;
    if (m_sendQueue.sending())
        stopped << m_sendQueue.current();
    const QStringList dropped = m_sendQueue.dropWaiting();
    if (!dropped.isEmpty())
        stopped << QStringLiteral("waiting: %1").arg(dropped.join(QStringLiteral(", ")));
    if (calibrating())
        stopped << QStringLiteral("the calibration");
    bool tuning = Tuning();
    for (const auto& host : m_hostKeyers) {
        if (host->textWaiting())
            stopped << host->textName();
        tuning = tuning || host->tuneHeld();
    }
    if (tuning)
        stopped << QStringLiteral("TUNE");
    // Every send in progress, nested ones too, keys nothing after the element it is in; what the
    // hosts asked for ends as their own abort ends it (the logger's answers "break"), and the tune
    // holds end.
    // The lines go to rest and PTT off after its tail, as after any send.
    m_sender.stopEverySend();
    for (const auto& host : m_hostKeyers)
        host->abort();
    endTuneHolds();
    platform::say(this,
                  stopped.isEmpty()
                      ? QStringLiteral("Nothing to stop")
                      : QStringLiteral("Stopped: %1").arg(stopped.join(QStringLiteral("; "))));
}

bool TcwFm::holdsBackUpdateOf(const QObject* source) const {
    // While a text is keyed, the keyboard line and the current character change once a
    // character: their events are held back, and what the send is, is said at its start and
    // end. Everything else (the speed, TUNE, a dialog) is told as it changes.
    if (!m_sender.sending() || !source)
        return false;
    for (const QObject* o = source; o; o = o->parent())
        if (o == memo1 || o == Edit1)
            return true;
    return false;
}

void TcwFm::buildStopControls() {
    platform::holdBackUpdates(
        [this](QAccessibleEvent& event) { return holdsBackUpdateOf(event.object()); });
    m_stopKeyWatch = std::make_unique<platform::StopKeyWatch>();
    // What ends a character after the unit under way, before its next element could key the
    // line down again: the program asked to end, the guard having put the key up while the
    // program was stopped, every send stopped since it began (the operator's Stop, the guard's
    // release), Escape waiting to be read, and for a host's character an abort of its text. The
    // operator's own characters are otherwise keyed whole.
    m_sender.addStopSource([](const Sender::Character&) { return platform::EndSignals::caught(); });
    m_sender.addStopSource(
        [](const Sender::Character&) { return platform::LineGuard::releaseUnheard(); });
    m_sender.addStopSource(m_sender.operatorsStop());
    m_sender.addStopSource([this](const Sender::Character&) { return m_stopKeyWatch->pending(); });
    m_sender.addStopSource(Sender::hostsAbort()); // asked last: it reads the host's requests
    // In the toolbar after the transmit-off switch.
    StopButton = new platform::SpeedButton(QStringLiteral("Stop"), SpeedButton7->parentWidget());
    StopButton->setIcon(pictures::redDiscCross());
    StopButton->setIconSize(QSize(12, 12));
    StopButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    StopButton->setAutoRaise(true);
    StopButton->setFocusPolicy(Qt::TabFocus);
    const QRect after = TransmitOffButton->geometry();
    StopButton->setGeometry(after.right() + 1, after.top(), 52, after.height());
    StopButton->setToolTip(QStringLiteral("Stop sending (Escape): ends what is being keyed and "
                                          "any TUNE hold."));
    StopButton->setAccessibleName(QStringLiteral("Stop sending"));
    StopButton->onClick = [this] { StopSending1Click(); };
}
