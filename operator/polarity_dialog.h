#pragma once

#include "keyer/paddle.h"
#include "settings/keying_interface_settings.h"
#include "settings/paddle_settings.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTimer;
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

    // The paddle's settings shown; the keying port's name (the serial settings' Port) tells
    // whether a Port chosen here is the keying port, whose keying and PTT lines cannot be the
    // paddle's supply.
    void setPaddle(const settings::PaddleSettings& s, const QString& keyingPort);
    settings::PaddleSettings chosenPaddle() const;
    // Why OK was refused (a sentence shown in the dialog), empty while nothing was refused.
    QString paddleProblem() const;

    // Reads the contacts wired as the choices shown now (Swap not applied), nothing when they
    // cannot be read; `why` then says why in a few words. Read every kIndicatorPeriod while the
    // dialog is open, and at once when set.
    using ContactsSource = std::function<std::optional<keyer::Contacts>(
        const settings::PaddleSettings&, QString& why)>;
    static constexpr int kIndicatorPeriodMs = 20;
    void setContactsSource(ContactsSource source);
    // Reads the contacts now and shows them (the indicator's timer calls it).
    void readContacts();

    QCheckBox* paddleEnabledBox() const { return m_paddleEnabled; }
    QLineEdit* paddlePortField() const { return m_paddlePort; }
    QComboBox* ditBox() const { return m_dit; }
    QComboBox* dahBox() const { return m_dah; }
    QComboBox* closedBox() const { return m_closed; }
    QComboBox* supplyBox() const { return m_supply; }
    QComboBox* modeBox() const { return m_mode; }
    QCheckBox* swapBox() const { return m_swap; }
    QLabel* contactsIndicator() const { return m_contacts; }
    QLabel* paddleProblemLabel() const { return m_problem; }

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

    QCheckBox* m_paddleEnabled;
    QLineEdit* m_paddlePort;
    QComboBox* m_dit;
    QComboBox* m_dah;
    QComboBox* m_closed;
    QComboBox* m_supply;
    QComboBox* m_mode;
    QCheckBox* m_swap;
    QLabel* m_contacts;
    QLabel* m_problem;
    QTimer* m_indicatorTimer;
    ContactsSource m_source;
    QString m_keyingLine;
    QString m_keyingPort;

    void tryAccept();
};
