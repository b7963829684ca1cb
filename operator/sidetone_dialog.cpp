#include "operator/sidetone_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

SidetoneDialog::SidetoneDialog(const settings::SidetoneSettings& now, QWidget* parent)
    : QDialog(parent), m_now(now),
      m_enabled(new QCheckBox(QStringLiteral("Sound a sidetone on the sound card"), this)),
      m_pitch(new QSpinBox(this)), m_volume(new QSpinBox(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setWindowTitle(QStringLiteral("Sidetone"));
    setModal(true);

    m_enabled->setChecked(now.enabled);
    m_pitch->setRange(settings::kSidetonePitchMin, settings::kSidetonePitchMax);
    m_pitch->setSingleStep(10);
    m_pitch->setSuffix(QStringLiteral(" Hz"));
    m_pitch->setValue(now.pitch);
    m_pitch->setAccessibleName(QStringLiteral("Pitch"));
    m_volume->setRange(0, settings::kSidetoneVolumeMax);
    m_volume->setSuffix(QStringLiteral(" %"));
    m_volume->setValue(now.volume);
    m_volume->setAccessibleName(QStringLiteral("Volume"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Pitch:"), m_pitch);
    form->addRow(QStringLiteral("Volume:"), m_volume);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_enabled);
    layout->addLayout(form);
    layout->addWidget(m_buttons);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

settings::SidetoneSettings SidetoneDialog::chosen() const {
    settings::SidetoneSettings s = m_now;
    s.enabled = m_enabled->isChecked();
    s.pitch = m_pitch->value();
    s.volume = m_volume->value();
    return s;
}
