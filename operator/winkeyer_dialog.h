#pragma once

#include "settings/winkeyer_settings.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;

namespace platform {
class ValueLabel;
}

// The modal dialog of "Configure" > "WinKeyer Port": whether loggers that drive a hardware keyer
// may key through a pseudo-terminal, and the link they open as their serial port. The link's
// full path is shown read-only with a Copy button (it goes into the logger's port field), and
// while the dialog is open the window tells it whether a host has the port open and the last
// error.
class WinKeyerPortDialog : public QDialog {
public:
    // What the port is doing now.
    struct PortState {
        bool open = false;          // the link is made and the pseudo-terminal open
        bool hostConnected = false; // a host has the port open
        QString linkPath;           // the link in use (empty when closed)
        QString error;              // the last failure, empty when none
    };

    // `settingsFolder` and `home`: where the link's path is read from the text typed.
    WinKeyerPortDialog(const settings::WinKeyerSettings& s, QString settingsFolder,
                       QWidget* parent = nullptr, QString home = QString());

    settings::WinKeyerSettings chosen() const;
    // The full path of the link the typed text names.
    QString chosenLinkPath() const;

    void showPort(const PortState& state);

    QCheckBox* enabledBox() const { return m_enabled; }
    QLineEdit* linkField() const { return m_link; }
    QLineEdit* pathField() const { return m_path; }
    QPushButton* copyButton() const { return m_copy; }
    platform::ValueLabel* hostLabel() const { return m_host; }
    platform::ValueLabel* errorLabel() const { return m_error; }
    QDialogButtonBox* buttons() const { return m_buttons; }

    // The texts of the host line.
    static QString portClosedText() { return QStringLiteral("port closed"); }
    static QString noHostText() { return QStringLiteral("no host"); }
    static QString hostOpenText() { return QStringLiteral("host open"); }

private:
    void updatePath();

    const QString m_settingsFolder;
    const QString m_home;
    QCheckBox* m_enabled;
    QLineEdit* m_link;
    QLineEdit* m_path;
    QPushButton* m_copy;
    platform::ValueLabel* m_host;
    platform::ValueLabel* m_error;
    QDialogButtonBox* m_buttons;
};
