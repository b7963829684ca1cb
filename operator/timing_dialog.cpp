/*
 * Puts a copy of the timing settings into form controls and hands the edited values back. The
 * constructor fills the controls, lays them out in labelled rows and connects OK and Cancel to the
 * dialog's result. Nothing is written back while the dialog is open: chosen() reads the controls
 * when it is called. It does so after Cancel too, so the caller has to check the result of exec()
 * first.
 */
#include "operator/timing_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A row of the form whose label is the control's buddy and its name for the screen reader, with
// a description that says what it does to the sound.
void addRow(QFormLayout* form, const QString& label, QWidget* control, const QString& name,
            const QString& description) {
    auto* text = new QLabel(label, form->parentWidget());
    // The form sets a buddy by itself only for a label it makes from a string. This label is
    // passed as a widget, so without this call the & in its text would give no shortcut.
    text->setBuddy(control);
    control->setAccessibleName(name);
    control->setAccessibleDescription(description);
    control->setToolTip(description);
    form->addRow(text, control);
}

} // namespace

TimingDialog::TimingDialog(const keyer::TimingSettings& now, QWidget* parent)
    : QDialog(parent), m_now(now), m_spacing(new QComboBox(this)),
      m_holdSpeed(new QCheckBox(QStringLiteral("&Hold the set speed"), this)),
      m_weight(new QSpinBox(this)), m_ratio(new QDoubleSpinBox(this)),
      m_farnsworth(new QSpinBox(this)), m_firstExtension(new QSpinBox(this)),
      m_compensation(new QSpinBox(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setWindowTitle(QStringLiteral("Timing"));
    setModal(true);

    m_spacing->addItem(QStringLiteral("As designed (4-unit character gaps, 12-unit word gaps)"));
    m_spacing->addItem(QStringLiteral("Standard (3-unit character gaps, 7-unit word gaps)"));
    // The index carries the meaning, 0 for Designed and 1 for Standard, here and in chosen(); the
    // two items above must keep their order.
    m_spacing->setCurrentIndex(now.spacing == keyer::Spacing::Standard ? 1 : 0);
    m_holdSpeed->setChecked(now.holdSpeed);
    m_holdSpeed->setAccessibleDescription(
        QStringLiteral("After each send the calibration factor follows the speed measured"));
    // Here and below the range goes in before the value, because a spin box clamps a value to the
    // range it has at that moment. A setting outside the limits therefore shows as the nearest
    // limit.
    m_weight->setRange(keyer::kWeightMin, keyer::kWeightMax);
    m_weight->setSuffix(QStringLiteral(" %"));
    m_weight->setValue(now.weight);
    m_ratio->setRange(keyer::kRatioMin, keyer::kRatioMax);
    m_ratio->setDecimals(1);
    m_ratio->setSingleStep(0.1);
    m_ratio->setValue(now.ratio);
    m_farnsworth->setRange(0, 70);
    // This text replaces the lowest value of the range, so 0 reads "Off" without the suffix.
    m_farnsworth->setSpecialValueText(QStringLiteral("Off"));
    m_farnsworth->setSuffix(QStringLiteral(" wpm"));
    m_farnsworth->setValue(now.farnsworth);
    m_firstExtension->setRange(0, keyer::kFirstExtensionMaxMs);
    m_firstExtension->setSuffix(QStringLiteral(" ms"));
    m_firstExtension->setValue(now.firstExtensionMs);
    m_compensation->setRange(0, keyer::kCompensationMaxMs);
    m_compensation->setSuffix(QStringLiteral(" ms"));
    m_compensation->setValue(now.compensationMs);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The form joins the dialog's layout before its rows are added: addRow() takes the label's
    // parent from form->parentWidget(), which is null until then.
    layout->addLayout(form);
    addRow(form, QStringLiteral("&Spacing:"), m_spacing, QStringLiteral("Spacing"),
           QStringLiteral("As designed: PARIS is 59 units. Standard: 50 units, elements at the "
                          "set speed, as loggers and decoders count it"));
    form->addRow(m_holdSpeed);
    addRow(form, QStringLiteral("&Weight:"), m_weight, QStringLiteral("Weight"),
           QStringLiteral("Share of an element and its gap that is key down; 50 % as set"));
    addRow(form, QStringLiteral("Dash &ratio:"), m_ratio, QStringLiteral("Dash ratio"),
           QStringLiteral("A dash's length in dots; 3.0 as set"));
    addRow(form, QStringLiteral("&Farnsworth speed:"), m_farnsworth,
           QStringLiteral("Farnsworth speed"),
           QStringLiteral("Overall speed with characters at the set speed and the gaps "
                          "stretched; Off keys the gaps at the set speed"));
    addRow(form, QStringLiteral("First-element &extension:"), m_firstExtension,
           QStringLiteral("First-element extension"),
           QStringLiteral("Added to the first element after a pause of a word or more, or "
                          "after the PTT lead"));
    addRow(form, QStringLiteral("Key &compensation:"), m_compensation,
           QStringLiteral("Key compensation"),
           QStringLiteral("Added to every element and taken from the gap after it"));
    layout->addWidget(m_buttons);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

keyer::TimingSettings TimingDialog::chosen() const {
    // Starting from the settings passed in keeps the value of any field that has no control here.
    keyer::TimingSettings t = m_now;
    t.spacing =
        m_spacing->currentIndex() == 1 ? keyer::Spacing::Standard : keyer::Spacing::Designed;
    t.holdSpeed = m_holdSpeed->isChecked();
    t.weight = m_weight->value();
    // Tenths are not exact in binary. Rounding gives the double nearest to the tenth shown:
    // 2.9000000000000004 becomes 29, then 2.9.
    t.ratio = std::round(m_ratio->value() * 10.0) / 10.0;
    // 1 to 4 wpm is below every speed the keyer sends: the slowest Farnsworth speed is 5.
    const int f = m_farnsworth->value();
    // Zero is tested first because std::max alone would turn Off into 5 wpm. So 0 stays 0, 3
    // becomes 5 and 18 stays 18.
    t.farnsworth = f == 0 ? 0 : std::max(f, 5);
    t.firstExtensionMs = m_firstExtension->value();
    t.compensationMs = m_compensation->value();
    return t;
}
