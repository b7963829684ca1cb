#include "memories/ozocwinputforms.h"

#include "operator/morse.h"
#include "settings/keyer_settings_file.h"

// LOAD hands the lines of the keyer settings file out to this window and to the operator
// window, in this order; an error at the speed or factor line ends it there.
void TkeyerControl::Button6Click() {
    const settings::KeyerSettings file = settings::readKeyerSettingsFile(m_cwFm.settingsFolder());
    const auto names = nameFields();
    const auto messages = messageFields();
    for (int i = 0; i < settings::KeyerSettings::kMemories; ++i)
        names[i]->setText(file.names[i]);
    for (int i = 0; i < settings::KeyerSettings::kMemories; ++i)
        messages[i]->setText(file.messages[i]); // each field holds its first 24 characters
    Edit13->setText(file.callSign);

    m_cwFm.showKeyerSettings(file);
}

// SAVE writes memories A to F (never G and H), the call sign and the operator window's speed
// and factor as their boxes read them.
void TkeyerControl::Button7Click() {
    settings::KeyerSettings file;
    const auto names = nameFields();
    const auto messages = messageFields();
    for (int i = 0; i < settings::KeyerSettings::kMemories; ++i) {
        file.messages[i] = messages[i]->text();
        file.names[i] = names[i]->text();
    }
    file.callSign = Edit13->text();
    file.speed = QString::number(m_cwFm.speedBoxValue());
    file.factor = QString::number(m_cwFm.factorBoxValue());
    settings::writeKeyerSettingsFile(m_cwFm.settingsFolder(), file);
}
