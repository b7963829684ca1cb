#pragma once

#include "keyer/timing.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QSpinBox;

// The modal dialog of "Configure" > "Timing": the spacing of characters and words, holding the
// set speed, and the shaping of the elements (weight, dash ratio, Farnsworth speed, first-element
// extension, key compensation).
class TimingDialog : public QDialog {
public:
    explicit TimingDialog(const keyer::TimingSettings& now, QWidget* parent = nullptr);

    // The settings in `now` with the choices of the dialog.
    keyer::TimingSettings chosen() const;

    QComboBox* spacingChoice() const { return m_spacing; }
    QCheckBox* holdSpeedChoice() const { return m_holdSpeed; }
    QSpinBox* weightChoice() const { return m_weight; }
    QDoubleSpinBox* ratioChoice() const { return m_ratio; }
    QSpinBox* farnsworthChoice() const { return m_farnsworth; }
    QSpinBox* firstExtensionChoice() const { return m_firstExtension; }
    QSpinBox* compensationChoice() const { return m_compensation; }
    QDialogButtonBox* buttons() const { return m_buttons; }

private:
    keyer::TimingSettings m_now;
    QComboBox* m_spacing;
    QCheckBox* m_holdSpeed;
    QSpinBox* m_weight;
    QDoubleSpinBox* m_ratio;
    QSpinBox* m_farnsworth;
    QSpinBox* m_firstExtension;
    QSpinBox* m_compensation;
    QDialogButtonBox* m_buttons;
};
