#include "operator/morse.h"

#include "operator/sidetone_dialog.h"
#include "platform/widgets/accessibility.h"
#include "settings/serial_settings.h"
#include "settings/text_file.h"

#include <QAction>

#include <algorithm>

#include <cstdio>

// The sidetone follows the key through the serial port's key listener (see the constructor):
// every send, TUNE and a network tune pass there. Transmit off is a gate at the same place: the
// lines stay at rest, the sidetone sounds as usual.

void TcwFm::buildSidetoneControls() {
    // In the toolbar after its last button.
    TransmitOffButton =
        new platform::SpeedButton(QStringLiteral("TX off"), SpeedButton7->parentWidget());
    TransmitOffButton->setCheckable(true);
    TransmitOffButton->setAutoRaise(true);
    TransmitOffButton->setFocusPolicy(Qt::TabFocus);
    const QRect last = SpeedButton7->geometry();
    TransmitOffButton->setGeometry(last.right() + 1, last.top(), 50, last.height());
    TransmitOffButton->setToolTip(
        QStringLiteral("Transmit off (Ctrl+T): keys nothing, sounds the sidetone only."));
    TransmitOffButton->onClick = [this] { TransmitOff1Click(); };
    TransmitOff1->setCheckable(true);

    // A sound device that is missing or fails is told once, in the status bar, without a box:
    // keying goes on as before.
    sidetone->setFailureReport([this](const std::string& what) {
        const QString text = QString::fromStdString(what);
        std::fprintf(stderr, "vuzAZ: %s\n", what.c_str());
        StatusBar1->setPanelText(0, QStringLiteral("No sidetone"));
        StatusBar1->setPanelToolTip(0, text);
        m_sidetoneProblem = text;
        showOperatingState();
    });
    showTransmitOff();
}

void TcwFm::loadSidetoneSettings() {
    const QString ini =
        settings::findFileIgnoringCase(m_settingsFolder, settings::kSerialSettingsFileName);
    if (!ini.isEmpty())
        sidetoneSettings = settings::loadSidetoneSettings(ini);
    ComPort1->setTransmitOff(sidetoneSettings.transmitOff);
    sidetone->setPitch(sidetoneSettings.pitch);
    sidetone->setVolume(sidetoneSettings.volume);
    sidetone->setEnabled(sidetoneSettings.enabled);
    showTransmitOff();
}

void TcwFm::storeSidetoneSettings() {
    // Like the serial settings: a failure is ignored without a message.
    settings::storeSidetoneSettings(settings::serialSettingsPath(m_settingsFolder),
                                    sidetoneSettings);
}

void TcwFm::TransmitOff1Click() {
    setTransmitOff(!transmitOff());
}

void TcwFm::setTransmitOff(bool off) {
    if (off != transmitOff()) {
        // Said first: a screen reader reads its messages in order, and each change of the window
        // below is a question to the window, which a send that starts next answers only between
        // two characters.
        platform::say(this, off ? QStringLiteral("Transmit off: nothing is keyed, the sidetone "
                                                 "only sounds.")
                                : QStringLiteral("Transmit on: letters key the transmitter."));
        // The lines' owner ends the tune holds first (their captions follow), so that the switch
        // never keys the rig (off) nor leaves a held line at rest that a caption says is down.
        sidetoneSettings.transmitOff = off;
        ComPort1->setTransmitOff(off);
        // Kept at once: a program that is killed comes back as the operator left it.
        storeSidetoneSettings();
    }
    showTransmitOff();
}

void TcwFm::showTransmitOff() {
    const bool off = transmitOff();
    const QString name = off ? QStringLiteral("Transmit off: on, keys nothing")
                             : QStringLiteral("Transmit off: off");
    if (TransmitOffButton) {
        TransmitOffButton->setChecked(off);
        TransmitOffButton->setAccessibleName(name);
    }
    if (TransmitOff1)
        TransmitOff1->setChecked(off);
    showOperatingState();
}

void TcwFm::Sidetone1Click() {
    // The dialog's test tone goes to the sound output alone: nothing is keyed.
    SidetoneDialog::TestTone test;
    test.start = [this](int hz, int percent, QString& why) {
        std::string reason;
        const bool started = sidetone->startTest(hz, percent, reason);
        why = QString::fromStdString(reason);
        return started;
    };
    test.stop = [this] { sidetone->endTest(); };
    SidetoneDialog dialog(sidetoneSettings, this, std::move(test));
    if (dialog.exec() != QDialog::Accepted)
        return; // Cancel changes nothing
    const settings::SidetoneSettings chosen = dialog.chosen();
    setSidetoneSettings(chosen.pitch, chosen.volume, chosen.enabled);
}

void TcwFm::setSidetoneSettings(int pitch, int volume, bool enabled) {
    sidetoneSettings.pitch =
        std::clamp(pitch, settings::kSidetonePitchMin, settings::kSidetonePitchMax);
    sidetoneSettings.volume = std::clamp(volume, 0, settings::kSidetoneVolumeMax);
    // Switched on again: the device is opened once more, and a failure told anew.
    if (enabled && !sidetoneSettings.enabled)
        m_sidetoneProblem.clear();
    sidetoneSettings.enabled = enabled;
    sidetone->setPitch(sidetoneSettings.pitch);
    sidetone->setVolume(sidetoneSettings.volume);
    sidetone->setEnabled(enabled);
    storeSidetoneSettings();
    showOperatingState();
}
