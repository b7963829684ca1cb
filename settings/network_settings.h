#pragma once

#include <QString>

namespace settings {

class IniFile;

// Network keying settings, kept in section NetworkKeying of the serial settings file.
inline const QString kNetworkKeyingSection = QStringLiteral("NetworkKeying");
constexpr int kDefaultNetworkKeyingPort = 6789;

struct NetworkKeyingSettings {
    bool enabled = false;                 // key "Enabled": "1" is on, anything else off
    int port = kDefaultNetworkKeyingPort; // key "Port": 1..65535
    bool operator==(const NetworkKeyingSettings&) const = default;
};

// Reads section NetworkKeying of the ini file at `path`. A missing file, section or key gives
// the default; so does a port that is not a decimal number within 1..65535.
NetworkKeyingSettings loadNetworkKeyingSettings(const QString& path);

// Adds or updates the keys Enabled and Port of section NetworkKeying in the ini file at `path`
// (created when missing), leaving every other byte of the file as it was. The default settings
// are not added to a file that has neither key: a program whose network keying was never
// switched on writes its file as before. Returns false when the file could not be read or
// written.
bool storeNetworkKeyingSettings(const QString& path, const NetworkKeyingSettings& s);
// The same keys written into a document read before (false: refused).
bool writeNetworkKeyingSettings(IniFile& ini, const NetworkKeyingSettings& s);

} // namespace settings
