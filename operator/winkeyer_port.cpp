#include "operator/morse.h"

#include "operator/winkeyer_dialog.h"
#include "settings/serial_settings.h"
#include "settings/text_file.h"

#include <QDir>

// "Configure" > "WinKeyer Port": the dialog shows the port as it is while it is open; OK stores
// section WinKeyer (only what differs from the defaults in a file without it) and opens, moves
// or closes the port at once once the start-up calibration is over.

void TcwFm::WinKeyerPort1Click() {
    WinKeyerPortDialog dialog(winKeyerSettings, m_settingsFolder, this);
    const auto show = [this, &dialog] {
        WinKeyerPortDialog::PortState state;
        if (winKeyer) {
            state.open = winKeyer->isOpen();
            state.hostConnected = winKeyer->hostConnected();
            state.linkPath = state.open ? winKeyer->linkPath() : QString();
            state.error = winKeyer->errorText();
        }
        dialog.showPort(state);
    };
    if (winKeyer)
        winKeyer->setConnectionChanged(show);
    show();
    const int result = dialog.exec();
    if (winKeyer)
        winKeyer->setConnectionChanged({});
    if (result != QDialog::Accepted)
        return; // Cancel changes nothing
    const settings::WinKeyerSettings chosen = dialog.chosen();
    if (chosen == winKeyerSettings && (!winKeyer || winKeyer->isOpen() == chosen.enabled))
        return;

    QString ini =
        settings::findFileIgnoringCase(m_settingsFolder, settings::kSerialSettingsFileName);
    if (ini.isEmpty())
        ini = QDir(m_settingsFolder).filePath(settings::kSerialSettingsFileName);
    if (!settings::storeWinKeyerSettings(ini, chosen))
        m_dialogs->message(QStringLiteral("WinKeyer Port"),
                           QStringLiteral("The WinKeyer settings could not be stored in %1.")
                               .arg(QDir::toNativeSeparators(ini)));

    applyWinKeyerSettings(chosen);
}
