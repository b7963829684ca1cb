#pragma once

#include "settings/keying_line_settings.h"

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QRadioButton;
class QSpinBox;

// The modal dialog of "Configure" > "Keying Polarity": the keying interface. Which level of the
// lines keys the transmitter down (and puts PTT on), with a warning about what a wrong choice
// does; the PTT line (never the keying line), its lead and its tail.
class KeyingPolarityDialog : public QDialog {
public:
    KeyingPolarityDialog(settings::KeyDownLevel level, QWidget* parent = nullptr);
    KeyingPolarityDialog(settings::KeyDownLevel level, const settings::PttSettings& ptt,
                         const QString& keyingLine, QWidget* parent = nullptr);

    settings::KeyDownLevel chosen() const;
    settings::PttSettings chosenPtt() const;

    QRadioButton* clearedChoice() const { return m_cleared; }
    QRadioButton* assertedChoice() const { return m_asserted; }
    QComboBox* pttLineBox() const { return m_pttLine; }
    QSpinBox* leadBox() const { return m_lead; }
    QSpinBox* tailBox() const { return m_tail; }
    QLabel* warning() const { return m_warning; }
    QDialogButtonBox* buttons() const { return m_buttons; }

private:
    QRadioButton* m_cleared;
    QRadioButton* m_asserted;
    QComboBox* m_pttLine;
    QSpinBox* m_lead;
    QSpinBox* m_tail;
    QLabel* m_warning;
    QDialogButtonBox* m_buttons;
};
