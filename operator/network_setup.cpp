#include "operator/morse.h"

#include "operator/network_dialog.h"
#include "settings/serial_settings.h"
#include "settings/text_file.h"

// Network keying: programs on this computer (contest loggers) send CW text over UDP, in the
// keying daemon's protocol (CwdaemonKeyer, one of the window's host keyers). The settings live in
// section NetworkKeying of the serial settings file.

void TcwFm::setUpNetworkKeying() {
    auto keyer = std::make_unique<CwdaemonKeyer>(*this);
    networkKeyer = keyer.get();
    m_hostKeyers.push_back(std::move(keyer));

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
    startWinKeyer();
}

void TcwFm::stopNetworkKeying() {
    networkPhase = NetworkPhase::Ended;
    // The end of the program: no host is heard any more.
    for (const auto& host : m_hostKeyers)
        host->stop();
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
