/*
 * Fills the widgets from the settings passed in and reads them back on request; nothing here
 * stores or applies the choice, which is left to the caller.
 */
#include "operator/network_dialog.h"

#include "platform/widgets/accessibility.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

NetworkKeyingDialog::NetworkKeyingDialog(const settings::NetworkKeyingSettings& s, QWidget* parent)
    : QDialog(parent), m_enabled(new QCheckBox(this)), m_port(new QSpinBox(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setWindowTitle(QStringLiteral("Network Keying"));
    setModal(true);

    m_enabled->setText(QStringLiteral("Accept CW from programs on this computer (UDP)"));
    m_enabled->setChecked(s.enabled);
    // Set before the value: a spin box starts with the range 0 to 99 and would cut a port of 5000
    // to 99. A port of 0 becomes 1.
    m_port->setRange(1, 65535);
    m_port->setValue(s.port);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Port"), m_port);
    platform::nameControl(m_port, QStringLiteral("Port"),
                          QStringLiteral("The UDP port that programs on this computer send to."));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_enabled);
    layout->addLayout(form);
    layout->addWidget(m_buttons);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Gives the widgets' present state, edits included even after Cancel, so the caller has to look at
// the dialog's result first.
settings::NetworkKeyingSettings NetworkKeyingDialog::chosen() const {
    return {m_enabled->isChecked(), m_port->value()};
}
