#include "operator/morse.h"

#include "platform/widgets/accessibility.h"

// The window's side of the programs that key through it (HostKeyerWindow): a host's text is
// keyed through the keyboard line like a message send, so it nests between two characters of
// any other send and the operator sees every character keyed.

void TcwFm::hostTextStarts(HostKeyer& /*host*/) {
    memo1->clear();
}

void TcwFm::keyHostCharacter(HostKeyer& host, char c, std::function<void()> atLastKeyUp) {
    // One character through the send procedure: appended, keyed by the echo, then pending events
    // run. The echo keys it as the host's text, which the host's abort may cut short, and only
    // this character's keying is told of its last key-up. Measured as a character of the host's
    // send under way (hostSendBegins, hostSendEnds).
    sendTextThroughKeyboardLine(QString(QChar::fromLatin1(c)), SentCharacters::Kept,
                                Sender::Measure::CallersSend,
                                Sender::ofHost(&host, std::move(atLastKeyUp)));
}

// A host's text is said as it starts and ends, as the operator's own sends are.
void TcwFm::hostSendBegins(HostKeyer& host) {
    platform::say(this, QStringLiteral("Sending %1").arg(host.textName()),
                  platform::SayWhen::SendUnderWay);
    m_sender.beginHostText(host);
}

void TcwFm::hostSendEnds(HostKeyer& host) {
    const bool whole = m_sender.endHostText(host);
    if (m_ended || !whole)
        return;
    const QString name = host.textName();
    platform::say(this, name.left(1).toUpper() + name.mid(1) + QStringLiteral(" sent"),
                  platform::SayWhen::SendUnderWay);
}

int TcwFm::hostSpeed() const {
    return static_cast<int>(SpinEdit1->value());
}

void TcwFm::setHostSpeed(int wpm) {
    SpinEdit1->setValue(wpm);
}

bool TcwFm::hostMayKey() const {
    return !calibrating() && !ComPort1->lines().anyTuneHold();
}

platform::KeyingLines& TcwFm::hostLines() {
    return ComPort1->lines();
}

bool TcwFm::operatorTuning() const {
    return Tuning();
}

// A host sets the sidetone's pitch and volume for this run (not stored), and may silence it; it
// never switches on a sidetone the operator switched off.
void TcwFm::setHostSidetonePitch(int hz) {
    sidetone->setNetworkPitch(hz);
}

void TcwFm::setHostSidetoneVolume(int percent) {
    sidetone->setNetworkVolume(percent);
}
