#include "operator/morse.h"

#include "keyer/tune_table.h"

void TcwFm::Button31Click() {
    // Pressed while a tune asked for over the network holds the key: the operator takes the hold
    // over, and the network's timer no longer ends it.
    if (!Tuning && networkKeyer)
        networkKeyer->handTuneOver(keyer::keyLineFromText(Keying_Line.toStdString()));
    // The hold remembers its line: the press that ends it releases that line even when the
    // keying line has changed since.
    const keyer::TunePress press =
        keyer::pressTune({Tuning, m_tuneHeld}, keyer::keyLineFromText(Keying_Line.toStdString()));
    for (const keyer::TuneModeChange& change : press.changes) {
        const bool rts = change.line == keyer::KeyLine::RTS;
        if (rts && change.hold)
            m_rtsModeBeforeHold = ComPort1->settings().controlRTS;
        // The control mode of the key-down or key-up level, applied at once also when it was in
        // force, so the line takes its level whatever the keyer left it at. A closed port only
        // keeps the mode.
        ComPort1->applyKeyMode(change.line, change.hold);
        // RTS left to hardware flow control before the hold goes back to it once the line is up
        // again, so that the stored flow control stays what the operator chose.
        if (rts && !change.hold && m_rtsModeBeforeHold == settings::RtsControl::Handshake) {
            ComPort1->settings().controlRTS = settings::RtsControl::Handshake;
            ComPort1->applyControlRTS();
        }
    }
    Tuning = press.after.tuning;
    m_tuneHeld = press.after.held;
    Button31->setText(QString::fromLatin1(keyer::tuneCaption(Tuning)));
    Button31->setChecked(Tuning);
}
