#pragma once

#include <QDir>
#include <QString>

namespace settings {

class IniFile;

// The WinKeyer host port's settings, kept in section WinKeyer of the serial settings file.
inline const QString kWinKeyerSection = QStringLiteral("WinKeyer");
// The link's name in the settings folder when none is chosen.
inline const QString kDefaultWinKeyerLinkName = QStringLiteral("winkeyer");

struct WinKeyerSettings {
    bool enabled = false; // key "Enabled": "1" is on, anything else off
    // Key "Link": the path of the link to the port as the operator wrote it ("~" for the home
    // folder, a relative path in the settings folder); empty for the default.
    QString link;
    bool operator==(const WinKeyerSettings&) const = default;
};

// Reads section WinKeyer of the ini file at `path`. A missing file, section or key gives the
// default; so does a link that cannot name a file (one ending in "/", "~user" forms).
WinKeyerSettings loadWinKeyerSettings(const QString& path);

// Adds or updates the keys of section WinKeyer in the ini file at `path` (created when
// missing), leaving every other byte as it was. A key at its default is written only when the
// file has it already: a file the port was never set up in stays as it was. False when the file
// could not be read or written.
bool storeWinKeyerSettings(const QString& path, const WinKeyerSettings& s);
// The same keys written into a document read before (false: refused).
bool writeWinKeyerSettings(IniFile& ini, const WinKeyerSettings& s);

// The absolute path of the link: `winkeyer` in the settings folder by default, "~" and "~/..."
// in `home`, a relative path in the settings folder.
QString winKeyerLinkPath(const WinKeyerSettings& s, const QString& settingsFolder,
                         const QString& home = QDir::homePath());

} // namespace settings
