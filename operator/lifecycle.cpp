#include "operator/morse.h"

#include "keyer/character_keyer.h"
#include "platform/error_guard.h"
#include "settings/port_choice_file.h"
#include "settings/serial_settings.h"
#include "settings/text_file.h"

#include <QCloseEvent>
#include <QCoreApplication>

void TcwFm::FormCreate() {
    Tuning = false;

    const QString ini =
        settings::findFileIgnoringCase(m_settingsFolder, settings::kSerialSettingsFileName);
    if (!ini.isEmpty())
        ComPort1->LoadSettings(ini);

    if (!ComPort1->Open()) {
        m_dialogs->plainMessage(QStringLiteral(
            "The Comport you are attempting to access is in use or is not available."));
        m_dialogs->plainMessage(QStringLiteral(
            "vuzAZ will load but the software will NOT send messages. Use Configure> Configure "
            "Serial Port to change the serial port settings."));
    }

    settings::PortChoice choice{Port_Field_1, Port_Field_2, Keying_Line};
    settings::readPortChoiceFile(m_settingsFolder, choice);
    Port_Field_1 = choice.Port_Field_1;
    Port_Field_2 = choice.Port_Field_2;
    Keying_Line = choice.Keying_Line;
    // Opening the port left RTS cleared, which is key down on the RTS line: release the key now.
    keyer::keyUp(keyer::keyLineFromText(Keying_Line.toStdString()), *ComPort1);

    Selected_Line = Keying_Line;
    StatusBar1->setPanelText(3, Keying_Line);
    init_CW();
}

void TcwFm::storeKeyingLineChoice() {
    Port_Field_1 = QStringLiteral("one");
    Port_Field_2 = QStringLiteral("one");
    Keying_Line = Selected_Line;
    settings::writePortChoiceFile(m_settingsFolder, {Port_Field_1, Port_Field_2, Keying_Line});
}

void TcwFm::Exit1Click() {
    // The keyer settings are saved first; a save that fails ends the command here, with the
    // line and the window as they were.
    if (saveKeyerSettings)
        saveKeyerSettings();
    // Releases a key held down on DTR before the program ends.
    ComPort1->setControlDTR(settings::DtrControl::Enable);
    close();
}

void TcwFm::FormClose() {
    ComPort1->StoreSettings(settings::serialSettingsPath(m_settingsFolder));
    storeKeyingLineChoice();
}

void TcwFm::closeEvent(QCloseEvent* event) {
    if (!platform::runGuarded([this] { FormClose(); })) {
        event->ignore(); // the window stays open and the program keeps running
        return;
    }
    event->accept();
    QCoreApplication::quit();
}
