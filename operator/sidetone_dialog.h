#pragma once

#include "settings/sidetone_settings.h"

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QSpinBox;

// The modal dialog of "Configure" > "Sidetone": whether a tone follows the key on the sound card,
// its pitch and its volume.
class SidetoneDialog : public QDialog {
public:
    explicit SidetoneDialog(const settings::SidetoneSettings& now, QWidget* parent = nullptr);

    // The settings in `now` with the choices of the dialog.
    settings::SidetoneSettings chosen() const;

    QCheckBox* enabledChoice() const { return m_enabled; }
    QSpinBox* pitchChoice() const { return m_pitch; }
    QSpinBox* volumeChoice() const { return m_volume; }
    QDialogButtonBox* buttons() const { return m_buttons; }

private:
    settings::SidetoneSettings m_now;
    QCheckBox* m_enabled;
    QSpinBox* m_pitch;
    QSpinBox* m_volume;
    QDialogButtonBox* m_buttons;
};
