#pragma once

#include "settings/keying_line_settings.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QRadioButton;

// The modal dialog of "Configure" > "Keying Polarity": which level of the keying line keys the
// transmitter down, with a warning about what a wrong choice does.
class KeyingPolarityDialog : public QDialog {
public:
    explicit KeyingPolarityDialog(settings::KeyDownLevel level, QWidget* parent = nullptr);

    settings::KeyDownLevel chosen() const;

    QRadioButton* clearedChoice() const { return m_cleared; }
    QRadioButton* assertedChoice() const { return m_asserted; }
    QLabel* warning() const { return m_warning; }
    QDialogButtonBox* buttons() const { return m_buttons; }

private:
    QRadioButton* m_cleared;
    QRadioButton* m_asserted;
    QLabel* m_warning;
    QDialogButtonBox* m_buttons;
};
