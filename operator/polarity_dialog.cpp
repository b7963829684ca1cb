/*
 * Asks which line level means key down and hands the answer back without applying or storing it.
 * The constructor preselects the current level, and OK or Cancel only ends the dialog with its
 * result code. The caller then reads chosen(), which looks at the radio buttons themselves, so no
 * separate copy of the choice has to be kept in step.
 */
#include "operator/polarity_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

// Both radio buttons have the dialog as parent, which makes them mutually exclusive, so checking
// one is enough.
KeyingPolarityDialog::KeyingPolarityDialog(settings::KeyDownLevel level, QWidget* parent)
    : QDialog(parent), m_cleared(new QRadioButton(this)), m_asserted(new QRadioButton(this)),
      m_warning(new QLabel(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setWindowTitle(QStringLiteral("Keying Polarity"));
    setModal(true);

    m_cleared->setText(QStringLiteral("Key down = line cleared (as designed)"));
    m_asserted->setText(QStringLiteral("Key down = line asserted (common transistor/opto "
                                       "interfaces)"));
    (level == settings::KeyDownLevel::Asserted ? m_asserted : m_cleared)->setChecked(true);

    m_warning->setTextFormat(Qt::PlainText);
    m_warning->setWordWrap(true);
    m_warning->setText(QStringLiteral(
        "Warning: with the wrong choice the transmitter is keyed the whole time the program "
        "runs and is not sending, and every character is keyed inverted. The choice takes effect "
        "as soon as you press OK. Check the keying line with a meter or a dummy load before you "
        "connect the rig."));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_cleared);
    layout->addWidget(m_asserted);
    layout->addWidget(m_warning);
    layout->addWidget(m_buttons);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Reads the buttons as they stand, also after Cancel, so a caller must check the dialog's result
// first.
settings::KeyDownLevel KeyingPolarityDialog::chosen() const {
    return m_asserted->isChecked() ? settings::KeyDownLevel::Asserted
                                   : settings::KeyDownLevel::Cleared;
}
