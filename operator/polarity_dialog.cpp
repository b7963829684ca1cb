#include "operator/polarity_dialog.h"

#include "platform/widgets/choice_box.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QSpinBox* msBox(int value, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setRange(0, settings::kPttTimeMaxMs);
    box->setSingleStep(10);
    box->setSuffix(QStringLiteral(" ms"));
    box->setValue(value);
    return box;
}

} // namespace

KeyingPolarityDialog::KeyingPolarityDialog(settings::KeyDownLevel level, QWidget* parent)
    : KeyingPolarityDialog(level, settings::PttSettings{}, QString(), parent) {}

KeyingPolarityDialog::KeyingPolarityDialog(settings::KeyDownLevel level,
                                           const settings::PttSettings& ptt,
                                           const QString& keyingLine, QWidget* parent)
    : QDialog(parent), m_cleared(new QRadioButton(this)), m_asserted(new QRadioButton(this)),
      m_pttLine(new platform::ChoiceBox(this)), m_lead(msBox(ptt.leadMs, this)),
      m_tail(msBox(ptt.tailMs, this)), m_warning(new QLabel(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setWindowTitle(QStringLiteral("Keying Polarity"));
    setModal(true);

    m_cleared->setText(QStringLiteral("Key down = line cleared (as designed)"));
    m_asserted->setText(QStringLiteral("Key down = line asserted (common transistor/opto "
                                       "interfaces)"));
    (level == settings::KeyDownLevel::Asserted ? m_asserted : m_cleared)->setChecked(true);

    // The PTT line is never the keying line: only the other one is offered. The box is read by a
    // screen reader with its value (a plain combo box is read by its label alone).
    m_pttLine->addItem(QStringLiteral("None"), static_cast<int>(settings::PttLine::None));
    for (settings::PttLine line : {settings::PttLine::DTR, settings::PttLine::RTS}) {
        const QString name = settings::pttLineText(line);
        if (name != keyingLine || line == ptt.line)
            m_pttLine->addItem(name, static_cast<int>(line));
    }
    m_pttLine->setCurrentIndex(std::max(0, m_pttLine->findData(static_cast<int>(ptt.line))));
    m_pttLine->setAccessibleName(QStringLiteral("PTT line"));
    m_pttLine->setAccessibleDescription(
        QStringLiteral("The serial line that switches the transmitter to transmit; None for a "
                       "keying line alone."));
    m_lead->setAccessibleName(QStringLiteral("PTT lead"));
    m_lead->setAccessibleDescription(
        QStringLiteral("How long PTT is on before the first element, in milliseconds."));
    m_tail->setAccessibleName(QStringLiteral("PTT tail"));
    m_tail->setAccessibleDescription(
        QStringLiteral("How long PTT stays on after the last element, in milliseconds."));
    m_cleared->setAccessibleName(m_cleared->text());
    m_asserted->setAccessibleName(m_asserted->text());

    m_warning->setTextFormat(Qt::PlainText);
    m_warning->setWordWrap(true);
    m_warning->setText(QStringLiteral(
        "Warning: with the wrong choice the transmitter is keyed the whole time the program "
        "runs and is not sending, and every character is keyed inverted. The choice takes effect "
        "as soon as you press OK. Check the keying line with a meter or a dummy load before you "
        "connect the rig. The PTT line is on at the same level as key down; both lines rest at "
        "key up and PTT off."));
    // No name of its own: a screen reader reads the warning itself as the dialog opens.

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_cleared);
    layout->addWidget(m_asserted);
    auto* form = new QFormLayout;
    auto* pttLabel = new QLabel(QStringLiteral("&PTT line:"), this);
    pttLabel->setBuddy(m_pttLine);
    auto* leadLabel = new QLabel(QStringLiteral("PTT &lead:"), this);
    leadLabel->setBuddy(m_lead);
    auto* tailLabel = new QLabel(QStringLiteral("PTT &tail:"), this);
    tailLabel->setBuddy(m_tail);
    form->addRow(pttLabel, m_pttLine);
    form->addRow(leadLabel, m_lead);
    form->addRow(tailLabel, m_tail);
    layout->addLayout(form);
    layout->addWidget(m_warning);
    layout->addWidget(m_buttons);

    // Tab goes down the dialog as it reads.
    setTabOrder(m_cleared, m_asserted);
    setTabOrder(m_asserted, m_pttLine);
    setTabOrder(m_pttLine, m_lead);
    setTabOrder(m_lead, m_tail);
    setTabOrder(m_tail, m_buttons->button(QDialogButtonBox::Ok));
    setTabOrder(m_buttons->button(QDialogButtonBox::Ok),
                m_buttons->button(QDialogButtonBox::Cancel));

    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

settings::KeyDownLevel KeyingPolarityDialog::chosen() const {
    return m_asserted->isChecked() ? settings::KeyDownLevel::Asserted
                                   : settings::KeyDownLevel::Cleared;
}

settings::PttSettings KeyingPolarityDialog::chosenPtt() const {
    return {static_cast<settings::PttLine>(m_pttLine->currentData().toInt()), m_lead->value(),
            m_tail->value()};
}
