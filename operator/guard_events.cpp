#include "operator/morse.h"

#include <cstdio>

// The process that guards the keying lines speaks up in three cases the operator must know of, and
// in one that only goes to standard error.
void TcwFm::guardEvent(platform::GuardEvent event) {
    switch (event) {
    case platform::GuardEvent::Restarted:
        std::fprintf(stderr,
                     "vuzAZ: the keying line guard had ended; a new one watches the line\n");
        break;
    case platform::GuardEvent::Unprotected:
        m_keyingUnprotected = true;
        showOperatingState();
        std::fprintf(stderr, "vuzAZ: the keying line guard has ended and cannot be restarted\n");
        m_dialogs->plainMessage(QStringLiteral(
            "The guard that puts the key up when vuzAZ ends abruptly has stopped and could not "
            "be started again.\n\rShould vuzAZ now be killed or crash, the transmitter may stay "
            "keyed. Exit and start vuzAZ again to protect it."));
        break;
    case platform::GuardEvent::NotStarted:
        m_keyingUnprotected = true;
        showOperatingState();
        std::fprintf(stderr, "vuzAZ: the keying line guard could not be started\n");
        m_dialogs->plainMessage(QStringLiteral(
            "The guard that puts the key up when vuzAZ ends abruptly could not be started: the "
            "system refused it a process or open files.\n\rShould vuzAZ now be killed or crash, "
            "the transmitter may stay keyed. Exit, and start vuzAZ again once the system allows "
            "it."));
        break;
    case platform::GuardEvent::ReleasedWhileStopped:
        // The guard has put the line up. What had it down ends, as an abort ends it: every send
        // in progress (nested ones too) keys nothing more, each host's queue and tune end, and
        // TUNE is released, so that the caption tells the truth. Keying starts again only when
        // the operator or a logger sends again.
        m_sender.stopEverySend();
        m_sendQueue.dropWaiting();
        for (const auto& host : m_hostKeyers)
            host->abort();
        endEveryHold(); // a logger's PTT too
        m_dialogs->plainMessage(QStringLiteral(
            "vuzAZ was stopped for more than a second with the transmitter keyed, so the key "
            "was put up.\n\rThe send in progress and any TUNE hold have ended."));
        break;
    }
}
