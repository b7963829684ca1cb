#include "operator/morse.h"

#include "keyer/tune_table.h"

namespace {

// Puts the control mode of `line` to disable (hold: line low, key down) or enable (release: line
// high, key up) and applies it to the open port at once, also when the mode was already in force,
// so the line takes its level whatever the keyer left it at. A closed port only keeps the mode.
void applyTuneMode(platform::TComPort& port, const keyer::TuneModeChange& change) {
    switch (change.line) {
    case keyer::KeyLine::DTR:
        port.settings().controlDTR =
            change.hold ? settings::DtrControl::Disable : settings::DtrControl::Enable;
        port.applyControlDTR();
        break;
    case keyer::KeyLine::RTS:
        port.settings().controlRTS =
            change.hold ? settings::RtsControl::Disable : settings::RtsControl::Enable;
        port.applyControlRTS();
        break;
    case keyer::KeyLine::None:
        break;
    }
}

} // namespace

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
        applyTuneMode(*ComPort1, change);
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
}
