#include "operator/morse.h"

#include "keyer/tune_press.h"
#include "platform/process/end_signals.h"
#include "platform/widgets/accessibility.h"

#include <utility>

void TcwFm::endTuneHolds() {
    for (const auto& host : m_hostKeyers)
        host->endTune();
    if (Tuning())
        Button31Click();
    else if (std::exchange(m_tuneEndDueAtClose, false))
        // Exit put DTR up under the hold; its end at the close is the TUNE press that ends it,
        // and that keys the keying line up once more.
        ComPort1->lines().setKey(ComPort1->lines().keyingLine(), false);
}

void TcwFm::endEveryHold() {
    endTuneHolds();
    ComPort1->lines().releaseAll();
}

void TcwFm::showTune() {
    // The hold is the lines': whatever ends it (a press, a port or polarity change, transmit
    // off), the caption follows here.
    if (!Button31)
        return;
    Button31->setText(QString::fromLatin1(keyer::tuneCaption(Tuning())));
    Button31->setChecked(Tuning());
}

void TcwFm::Button31Click() {
    platform::KeyingLines& lines = ComPort1->lines();
    constexpr platform::LineOwner op = platform::KeyingLines::kOperator;
    const bool started = !Tuning();
    // The hosts whose tune the operator's hold takes over.
    std::vector<HostKeyer*> takenOver;
    for (const auto& host : m_hostKeyers)
        if (started && host->tuneHeld())
            takenOver.push_back(host.get());
    // The hold remembers its line: the press that ends it releases that line even when the
    // keying line has changed since.
    const keyer::TunePress press =
        keyer::pressTune({!started, lines.heldLine(op)}, lines.keyingLine());
    for (const keyer::TuneModeChange& change : press.changes) {
        if (change.hold) // PTT on, its lead, then key down
            lines.holdKey(op, change.line, [] { return platform::EndSignals::caught(); });
        else if (change.line == lines.heldLine(op))
            lines.releaseTune(op); // key up, then PTT off
        else
            lines.setKey(change.line, false); // the keying line, when it is another: key up
    }
    if (!press.after.tuning)
        lines.releaseTune(op);
    // Pressed while a tune a host asked for holds the key: the operator's hold is on, and the
    // host's ends under it without a gap on the air.
    for (HostKeyer* host : takenOver)
        host->handTuneOver();
    showTune();
    // A press that keys nothing says why (no keying line yet, no port): the caption alone says
    // nothing to an operator who cannot see that the line stays up.
    const QString nothing = nothingKeyedReason();
    if (started && !nothing.isEmpty())
        platform::say(this, QStringLiteral("TUNE: ") + nothing);
}
