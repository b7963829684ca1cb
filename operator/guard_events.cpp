#include "operator/morse.h"

#include <cstdio>

// The process that guards the keying lines speaks up in two cases the operator must know of, and
// in one that only goes to standard error.
void TcwFm::guardEvent(platform::GuardEvent event) {
    switch (event) {
    case platform::GuardEvent::Restarted:
        std::fprintf(stderr,
                     "vuzAZ: the keying line guard had ended; a new one watches the line\n");
        break;
    case platform::GuardEvent::Unprotected:
        std::fprintf(stderr, "vuzAZ: the keying line guard has ended and cannot be restarted\n");
        m_dialogs->plainMessage(QStringLiteral(
            "The guard that puts the key up when vuzAZ ends abruptly has stopped and could not "
            "be started again.\n\rShould vuzAZ now be killed or crash, the transmitter may stay "
            "keyed. Exit and start vuzAZ again to protect it."));
        break;
    case platform::GuardEvent::ReleasedWhileStopped:
        // The guard has put the line up; the holds that had it down end, so that the TUNE
        // caption and the network's timer tell the truth.
        if (networkKeyer)
            networkKeyer->endTune();
        if (Tuning)
            Button31Click();
        ComPort1->lines().releaseAll(); // a logger's PTT too
        m_dialogs->plainMessage(QStringLiteral(
            "vuzAZ was stopped for more than a second with the transmitter keyed, so the key "
            "was put up.\n\rAny TUNE hold has ended."));
        break;
    }
}
