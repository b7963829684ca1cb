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

    platform::Button* const buttons[] = {m_cwFm.Button11, m_cwFm.Button13, m_cwFm.Button14,
                                         m_cwFm.Button21, m_cwFm.Button22, m_cwFm.Button23};
    for (int i = 0; i < settings::KeyerSettings::kMemories; ++i)
        buttons[i]->setText(settings::messageButtonCaption(file.names[i], i + 1));
    m_cwFm.Button24->setText(settings::callSignCaption(file.callSign));

    // The speed box's change handling recomputes the speed model with the factor it finds now.
    m_cwFm.SpinEdit1->setValue(settings::lineInteger(file.speed));
    m_cwFm.SpinEdit2->setValue(settings::lineInteger(file.factor));

    // The operator window's message boxes take the first three lines whole.
    m_cwFm.Edit2->setText(file.messages[0]);
    m_cwFm.Edit3->setText(file.messages[1]);
    m_cwFm.Edit4->setText(file.messages[2]);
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
    file.speed = QString::number(m_cwFm.SpinEdit1->value());
    file.factor = QString::number(m_cwFm.SpinEdit2->value());
    settings::writeKeyerSettingsFile(m_cwFm.settingsFolder(), file);
}
