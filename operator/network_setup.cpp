#include "operator/morse.h"

#include "operator/network_dialog.h"
#include "platform/widgets/accessibility.h"
#include "settings/serial_settings.h"
#include "settings/text_file.h"

// Network keying: programs on this computer (contest loggers) send CW text over UDP; it is keyed
// through the keyboard line like a message send, so a network send nests between two characters
// of any other send and the operator sees every character keyed. The settings live in section
// NetworkKeying of the serial settings file.

void TcwFm::setUpNetworkKeying() {
    NetworkKeyer::Window window;
    window.startText = [this] { memo1->clear(); };
    window.keyCharacter = [this](char c, std::function<void()> atLastKeyUp) {
        // One character through the send procedure: appended, keyed by the echo, then pending
        // events run. The echo keys it as network text, which an abort may cut short, and only
        // this character's keying is told of its last key-up.
        m_networkCharacter = true;
        m_atLastKeyUp = std::move(atLastKeyUp);
        // Measured as a character of the text request under way (sendBegins, sendEnds).
        sendTextThroughKeyboardLine(QString(QChar::fromLatin1(c)), SentCharacters::Kept,
                                    Measure::CallersSend);
        m_atLastKeyUp = nullptr;
        m_networkCharacter = false;
    };
    // A logger's text is said as it starts and ends, as the operator's own sends are.
    window.sendBegins = [this] {
        platform::say(this, QStringLiteral("Sending logger text"), platform::SayWhen::SendUnderWay);
        m_loggerTextCut = m_sendsCut;
        beginMeasuredSend();
    };
    window.sendEnds = [this] {
        endMeasuredSend();
        if (!m_ended && !sendsCutSince(m_loggerTextCut))
            platform::say(this, QStringLiteral("Logger text sent"),
                          platform::SayWhen::SendUnderWay);
    };
    window.speed = [this] { return static_cast<int>(SpinEdit1->value()); };
    window.setSpeed = [this](int wpm) { SpinEdit1->setValue(wpm); };
    window.mayKey = [this] { return !calibrating() && !ComPort1->lines().anyTuneHold(); };
    window.keyingLine = [this] { return ComPort1->lines().keyingLine(); };
    window.port = ComPort1.get();
    window.operatorTuning = [this] { return Tuning; };
    // A logger sets the sidetone's pitch and volume for this run (not stored), and may silence
    // it; it never switches on a sidetone the operator switched off.
    window.sidetonePitch = [this](int hz) { sidetone->setNetworkPitch(hz); };
    window.sidetoneVolume = [this](int percent) { sidetone->setNetworkVolume(percent); };
    networkKeyer = std::make_unique<NetworkKeyer>(std::move(window));

    const QString ini =
        settings::findFileIgnoringCase(m_settingsFolder, settings::kSerialSettingsFileName);
    if (!ini.isEmpty())
        networkKeying = settings::loadNetworkKeyingSettings(ini);
}

void TcwFm::startNetworkKeying() {
    // Nothing from the network keys into the start-up calibration, nor after the end.
    if (networkPhase != NetworkPhase::BeforeCalibration)
        return;
    networkPhase = NetworkPhase::Running;
    listenOnNetwork();
}

void TcwFm::stopNetworkKeying() {
    networkPhase = NetworkPhase::Ended;
    if (networkKeyer)
        networkKeyer->stop();
}

void TcwFm::storeNetworkKeyingSettings() {
    // Like the serial settings: a failure is ignored without a message.
    settings::storeNetworkKeyingSettings(settings::serialSettingsPath(m_settingsFolder),
                                         networkKeying);
}

void TcwFm::NetworkKeying1Click() {
    NetworkKeyingDialog dialog(networkKeying, this);
    if (dialog.exec() != QDialog::Accepted)
        return; // Cancel changes nothing
    const settings::NetworkKeyingSettings chosen = dialog.chosen();
    const bool same = chosen == networkKeying;
    networkKeying = chosen;
    if (networkPhase != NetworkPhase::Running)
        return; // applied when the start-up calibration has ended; nothing after the end
    if (same && networkKeyer->isListening() == chosen.enabled)
        return; // nothing to open, close or move
    listenOnNetwork();
}

void TcwFm::listenOnNetwork() {
    if (!networkKeying.enabled) {
        networkKeyer->stop();
        return;
    }
    const QString reason = networkKeyer->listen(static_cast<std::uint16_t>(networkKeying.port));
    if (reason.isEmpty())
        return;
    // Network keying stays off until the next OK or start; nothing else changes.
    m_dialogs->message(QStringLiteral("Network Keying"),
                       QStringLiteral("Network keying is off: UDP port %1 on this computer cannot "
                                      "be used.\n\r%2")
                           .arg(networkKeying.port)
                           .arg(reason));
}
