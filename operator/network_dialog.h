#pragma once

#include "settings/network_settings.h"

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QSpinBox;

// The modal dialog of "Configure" > "Network Keying": whether programs on this computer may key
// over UDP, and the port they send to.
class NetworkKeyingDialog : public QDialog {
public:
    explicit NetworkKeyingDialog(const settings::NetworkKeyingSettings& s,
                                 QWidget* parent = nullptr);

    settings::NetworkKeyingSettings chosen() const;

    QCheckBox* enabledBox() const { return m_enabled; }
    QSpinBox* portBox() const { return m_port; }
    QDialogButtonBox* buttons() const { return m_buttons; }

private:
    QCheckBox* m_enabled;
    QSpinBox* m_port;
    QDialogButtonBox* m_buttons;
};
