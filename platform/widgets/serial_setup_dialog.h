#pragma once

#include <optional>

#include "settings/serial_settings.h"

#include <QDialog>
#include <QVector>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QTreeWidget;

namespace platform {

class TComPort;

// A serial device as the system lists it.
struct SerialDevice {
    QString systemLocation; // e.g. /dev/ttyUSB0
    QString description;
};

// One row of the dialog's port list: the name the port field takes, the device and its
// description. The name is the device's stable name under /dev/serial/by-id where one links to
// it, "COMn" for /dev/ttyS<n-1>, else the device's own name.
struct PortEntry {
    QString name;
    QString device;
    QString description;
    bool operator==(const PortEntry&) const = default;
};

inline const QString kSerialByIdFolder = QStringLiteral("/dev/serial/by-id");

QVector<PortEntry> portEntries(const QVector<SerialDevice>& devices,
                               const QString& byIdFolder = kSerialByIdFolder);
// The serial devices of the system.
QVector<SerialDevice> systemSerialDevices();

// The six choices of the setup dialog.
struct SerialChoices {
    QString port;
    settings::BaudRate baudRate = settings::BaudRate::Br9600;
    settings::DataBits dataBits = settings::DataBits::Eight;
    settings::StopBits stopBits = settings::StopBits::One;
    settings::Parity parity = settings::Parity::None;
    settings::FlowControl flowControl = settings::FlowControl::None;
};

SerialChoices choicesOf(const settings::SerialSettings& s);
// `current` with the six choices in it; a flow control of Custom keeps the four flow settings.
settings::SerialSettings withChoices(settings::SerialSettings current, const SerialChoices& c);
// OK of the dialog: all six choices in force at once (see TComPort::applySettings).
void applyChoices(TComPort& port, const SerialChoices& c);

// The serial port setup dialog: port list and port field, bit rate, data bits, stop bits,
// parity and flow control, OK and Cancel.
class SerialSetupDialog : public QDialog {
public:
    SerialSetupDialog(const settings::SerialSettings& current, const QVector<PortEntry>& ports,
                      QWidget* parent = nullptr);

    SerialChoices choices() const;

    // The controls, by what they choose.
    QTreeWidget* portList() const { return m_portList; }
    QLineEdit* portField() const { return m_port; }
    QComboBox* baudRateBox() const { return m_baudRate; }
    QComboBox* dataBitsBox() const { return m_dataBits; }
    QComboBox* stopBitsBox() const { return m_stopBits; }
    QComboBox* parityBox() const { return m_parity; }
    QComboBox* flowControlBox() const { return m_flowControl; }
    QDialogButtonBox* buttons() const { return m_buttons; }

private:
    QTreeWidget* m_portList;
    QLineEdit* m_port;
    QComboBox* m_baudRate;
    QComboBox* m_dataBits;
    QComboBox* m_stopBits;
    QComboBox* m_parity;
    QComboBox* m_flowControl;
    QDialogButtonBox* m_buttons;
};

// Runs the setup dialog on `shown`, modal: the choices on OK, nothing on Cancel.
std::optional<SerialChoices> askSerialChoices(const settings::SerialSettings& shown,
                                              QWidget* parent = nullptr);

} // namespace platform
