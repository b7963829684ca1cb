#include "operator/morse.h"

#include "settings/serial_settings.h"
#include "settings/text_file.h"

// The WinKeyer port: a logger that drives a hardware keyer keys through a pseudo-terminal
// (WinKeyerKeyer, one of the window's host keyers). The settings live in section WinKeyer of the
// serial settings file; the port opens when the network keying starts listening (after the
// start-up calibration) and closes with the other hosts at the end.

void TcwFm::setUpWinKeyer() {
    const QString ini =
        settings::findFileIgnoringCase(m_settingsFolder, settings::kSerialSettingsFileName);
    if (!ini.isEmpty())
        winKeyerSettings = settings::loadWinKeyerSettings(ini);
    if (!winKeyerSettings.enabled)
        return;
    auto keyer = std::make_unique<WinKeyerKeyer>(*this, m_settingsFolder);
    winKeyer = keyer.get();
    m_hostKeyers.push_back(std::move(keyer));
}

void TcwFm::startWinKeyer() {
    applyWinKeyerSettings(winKeyerSettings);
}

void TcwFm::applyWinKeyerSettings(const settings::WinKeyerSettings& chosen) {
    winKeyerSettings = chosen;
    // Nothing opens before the start-up calibration has ended, nor after the end.
    if (networkPhase != NetworkPhase::Running)
        return;
    if (!winKeyer && chosen.enabled) {
        auto keyer = std::make_unique<WinKeyerKeyer>(*this, m_settingsFolder);
        winKeyer = keyer.get();
        m_hostKeyers.push_back(std::move(keyer));
    }
    if (!winKeyer || winKeyer->setSettings(chosen))
        return;
    // The port stays closed until the next start; nothing else changes.
    m_dialogs->message(
        QStringLiteral("WinKeyer Port"),
        QStringLiteral("The WinKeyer port is off.\n\r%1").arg(winKeyer->errorText()));
}
