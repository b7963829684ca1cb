#include "operator/morse.h"

#include "operator/polarity_dialog.h"
#include "settings/serial_settings.h"
#include "settings/text_file.h"

// Which level of the keying line keys the transmitter down. Read from section KeyingLine of the
// serial settings file before the port opens, so that the port opens at the right rest level;
// changed in its dialog and in force at once.

void TcwFm::loadKeyDownLevel() {
    const QString ini =
        settings::findFileIgnoringCase(m_settingsFolder, settings::kSerialSettingsFileName);
    if (!ini.isEmpty())
        keyDownLevel = settings::loadKeyDownLevel(ini);
    ComPort1->setKeyDownLevel(keyDownLevel);
}

void TcwFm::storeKeyDownLevel() {
    // Like the serial settings: a failure is ignored without a message.
    settings::storeKeyDownLevel(settings::serialSettingsPath(m_settingsFolder), keyDownLevel);
}

void TcwFm::showKeyingLine() {
    StatusBar1->setPanelText(3, settings::keyingLinePanelText(Keying_Line, keyDownLevel));
}

void TcwFm::KeyingPolarity1Click() {
    KeyingPolarityDialog dialog(keyDownLevel, this);
    if (dialog.exec() != QDialog::Accepted)
        return; // Cancel changes nothing
    setKeyDownLevel(dialog.chosen());
}

void TcwFm::setKeyDownLevel(settings::KeyDownLevel level) {
    if (level == keyDownLevel)
        return;
    // A hold keys its line at the old level: it ends first, leaving the line at the old key up.
    if (networkKeyer)
        networkKeyer->endTune();
    if (Tuning)
        Button31Click();
    keyDownLevel = level;
    ComPort1->setKeyDownLevel(level); // the lines go to the new rest level at once
    showKeyingLine();
    // Kept at once as well as at the close: a program that is killed must not come back with the
    // other level, which would key the transmitter from the start.
    storeKeyDownLevel();
}
