#include "settings/winkeyer_settings.h"

#include "settings/ini_file.h"

namespace settings {

namespace {

const QString kEnabledKey = QStringLiteral("Enabled");
const QString kLinkKey = QStringLiteral("Link");

// The link as written, or empty (the default) when it cannot name a file.
QString linkFromText(const QString& text) {
    if (text.endsWith(QLatin1Char('/')) || text.contains(QChar(0)))
        return QString();
    // "~user/..." is not expanded: such a value is not read.
    if (text.startsWith(QLatin1Char('~')) && text != QLatin1String("~") &&
        !text.startsWith(QLatin1String("~/")))
        return QString();
    if (text == QLatin1String("~"))
        return QString(); // the home folder itself is no link
    return text;
}

} // namespace

WinKeyerSettings loadWinKeyerSettings(const QString& path) {
    WinKeyerSettings s;
    IniFile ini;
    if (!ini.load(path))
        return s;
    s.enabled = ini.readString(kWinKeyerSection, kEnabledKey, QString()) == QLatin1String("1");
    // The ini file holds bytes; a path is kept in the file system's encoding.
    s.link = linkFromText(
        QString::fromLocal8Bit(ini.readString(kWinKeyerSection, kLinkKey, QString()).toLatin1()));
    return s;
}

bool storeWinKeyerSettings(const QString& path, const WinKeyerSettings& s) {
    return editIniFile(path, [&](IniFile& ini) { return writeWinKeyerSettings(ini, s); });
}

bool writeWinKeyerSettings(IniFile& ini, const WinKeyerSettings& s) {
    const WinKeyerSettings defaults;
    if (s.enabled != defaults.enabled || ini.hasKey(kWinKeyerSection, kEnabledKey)) {
        if (!ini.writeString(kWinKeyerSection, kEnabledKey,
                             s.enabled ? QStringLiteral("1") : QStringLiteral("0")))
            return false;
    }
    if (s.link != defaults.link || ini.hasKey(kWinKeyerSection, kLinkKey))
        return ini.writeString(kWinKeyerSection, kLinkKey,
                               QString::fromLatin1(s.link.toLocal8Bit()));
    return true;
}

QString winKeyerLinkPath(const WinKeyerSettings& s, const QString& settingsFolder,
                         const QString& home) {
    const QString link = linkFromText(s.link);
    if (link.isEmpty())
        return QDir::cleanPath(QDir(settingsFolder).absoluteFilePath(kDefaultWinKeyerLinkName));
    if (link.startsWith(QLatin1String("~/")))
        return QDir::cleanPath(home + link.mid(1));
    return QDir::cleanPath(QDir(settingsFolder).absoluteFilePath(link));
}

} // namespace settings
