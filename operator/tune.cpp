#include "operator/morse.h"

#include "keyer/tune_press.h"
#include "platform/process/end_signals.h"
#include "platform/widgets/accessibility.h"

void TcwFm::endTuneHolds() {
    for (const auto& host : m_hostKeyers)
        host->endTune();
    if (Tuning)
        Button31Click();
}

void TcwFm::endEveryHold() {
    endTuneHolds();
    ComPort1->lines().releaseAll();
}

void TcwFm::Button31Click() {
    platform::KeyingLines& lines = ComPort1->lines();
    // The hosts whose tune the operator's hold takes over.
    std::vector<HostKeyer*> takenOver;
    for (const auto& host : m_hostKeyers)
        if (!Tuning && host->tuneHeld())
            takenOver.push_back(host.get());
    // The hold remembers its line: the press that ends it releases that line even when the
    // keying line has changed since.
    const keyer::TunePress press = keyer::pressTune(
        {Tuning, lines.heldLine(platform::LineOwner::OperatorTune)}, lines.keyingLine());
    for (const keyer::TuneModeChange& change : press.changes) {
        if (change.hold) // PTT on, its lead, then key down
            lines.holdKey(platform::LineOwner::OperatorTune, change.line, false,
                          [] { return platform::EndSignals::caught(); });
        else if (change.line == lines.heldLine(platform::LineOwner::OperatorTune))
            lines.release(platform::LineOwner::OperatorTune); // key up, then PTT off
        else
            lines.setKey(change.line, false); // the keying line, when it is another: key up
    }
    if (!press.after.tuning)
        lines.release(platform::LineOwner::OperatorTune);
    // Pressed while a tune a host asked for holds the key: the operator's hold is on, and the
    // host's ends under it without a gap on the air.
    for (HostKeyer* host : takenOver)
        host->handTuneOver();
    const bool started = !Tuning;
    Tuning = press.after.tuning;
    Button31->setText(QString::fromLatin1(keyer::tuneCaption(Tuning)));
    Button31->setChecked(Tuning);
    // A press that keys nothing says why (no keying line yet, no port): the caption alone says
    // nothing to an operator who cannot see that the line stays up.
    const QString nothing = nothingKeyedReason();
    if (started && !nothing.isEmpty())
        platform::say(this, QStringLiteral("TUNE: ") + nothing);
}
