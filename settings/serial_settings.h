#pragma once

#include <QString>

namespace settings {

class IniFile;

inline const QString kSerialSettingsFileName = QStringLiteral("dadUzada.ini");
inline const QString kSerialSettingsSection = QStringLiteral("ComPort1");

enum class BaudRate {
    Custom,
    Br110,
    Br300,
    Br600,
    Br1200,
    Br2400,
    Br4800,
    Br9600,
    Br14400,
    Br19200,
    Br38400,
    Br56000,
    Br57600,
    Br115200,
    Br128000,
    Br256000
};
enum class StopBits { One, OnePointFive, Two };
enum class DataBits { Five, Six, Seven, Eight };
enum class Parity { None, Odd, Even, Mark, Space };
enum class RtsControl { Disable, Enable, Handshake, Toggle };
enum class FlowControl { Hardware, Software, None, Custom };

// The basic settings of the serial port component, with its design values.
struct SerialSettings {
    QString port = QStringLiteral("COM1");
    BaudRate baudRate = BaudRate::Br9600;
    int customBaudRate = 9600;
    StopBits stopBits = StopBits::One;
    DataBits dataBits = DataBits::Eight;
    Parity parity = Parity::None;
    RtsControl controlRTS = RtsControl::Disable;
    bool outCTSFlow = false;
    bool outDSRFlow = false;
    bool xonXoffIn = false;
    bool xonXoffOut = false;

    // Bits per second the port runs at (the custom rate when the bit rate is Custom).
    int bitsPerSecond() const;
    bool operator==(const SerialSettings&) const = default;
};

QString baudRateText(BaudRate);
QString stopBitsText(StopBits);
QString dataBitsText(DataBits);
QString parityText(Parity);
// "Hardware", "Software", "None" or "Custom", summarising RTS control, CTS output flow and
// XON/XOFF in both directions.
QString flowControlText(const SerialSettings&);
QString flowControlText(FlowControl);
// The flow control choice that the settings amount to.
FlowControl flowControl(const SerialSettings&);
// Sets RTS control, CTS output flow and XON/XOFF for a flow control choice; Custom keeps them.
void applyFlowControl(FlowControl flow, SerialSettings& s);

// Path of the serial settings file in `folder`: the existing file whose name matches
// "dadUzada.ini" without regard to case, else `folder`/dadUzada.ini.
QString serialSettingsPath(const QString& folder);

// Adds or updates the keys of section ComPort1 in the ini file at `path`, leaving all else of
// the file as it was. Returns false when the file could not be written.
bool storeSerialSettings(const QString& path, const SerialSettings& s);
// The same keys written into a document read before (false: refused, see IniFile::writeString).
bool writeSerialSettings(IniFile& ini, const SerialSettings& s);

// Reads the keys of section ComPort1 from `path` into `s`, key by key; a missing key leaves its
// setting, an unknown value selects the key's fallback. Returns false when the file could not
// be read (then `s` is unchanged).
bool loadSerialSettings(const QString& path, SerialSettings& s);

} // namespace settings
