#pragma once

#include <QString>

namespace settings {

class IniFile;

// The sidetone and the transmitter switch, kept in section Sidetone of the serial settings file.
inline const QString kSidetoneSection = QStringLiteral("Sidetone");
constexpr int kSidetonePitchMin = 300;
constexpr int kSidetonePitchMax = 1200;
constexpr int kSidetonePitchDefault = 600;
constexpr int kSidetoneVolumeMax = 100;
constexpr int kSidetoneVolumeDefault = 50;

struct SidetoneSettings {
    bool enabled = true;                 // key "Enabled": "0" off, "1" on
    int pitch = kSidetonePitchDefault;   // key "Pitch": Hz, 300..1200
    int volume = kSidetoneVolumeDefault; // key "Volume": percent, 0..100
    bool transmitOff = false;            // key "TransmitOff": "1" keeps both lines at rest
    bool operator==(const SidetoneSettings&) const = default;
};

// Reads section Sidetone of the ini file at `path`. A missing file, section or key gives the
// default of that key; so does a text that is not one of the key's values ("0"/"1", a decimal
// number within the range).
SidetoneSettings loadSidetoneSettings(const QString& path);

// Writes the keys of section Sidetone into the ini file at `path` (created when missing), leaving
// every other byte of the file as it was. A key is written only when its value is not the default
// or the file has it already, so that the file of an operator who never changed one stays as it
// was. Returns false when the file could not be read or written.
bool storeSidetoneSettings(const QString& path, const SidetoneSettings& s);
// The same keys written into a document read before (false: refused).
bool writeSidetoneSettings(IniFile& ini, const SidetoneSettings& s);

} // namespace settings
