/*
 * Loads and stores the on/off switch and port of network keying in their own ini section. Loading
 * starts from the defaults and checks the port text strictly; storing runs the write function
 * through editIniFile, and that function also works on a document the caller has already read.
 */
#include "settings/network_settings.h"

#include "settings/ini_file.h"

namespace settings {

namespace {

const QString kEnabledKey = QStringLiteral("Enabled");
const QString kPortKey = QStringLiteral("Port");
constexpr int kHighestPort = 65535;

// The port `text` names: a decimal number of digits only within 1..65535, else the default.
int portFromText(const QString& text) {
    // Five characters hold any valid port and keep the sum below at 99999 or less, so it cannot
    // overflow. "70000" passes this test but fails the range check and gives the default.
    if (text.isEmpty() || text.size() > 5)
        return kDefaultNetworkKeyingPort;
    int port = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return kDefaultNetworkKeyingPort;
        port = port * 10 + (c.unicode() - '0');
    }
    return port >= 1 && port <= kHighestPort ? port : kDefaultNetworkKeyingPort;
}

} // namespace

NetworkKeyingSettings loadNetworkKeyingSettings(const QString& path) {
    NetworkKeyingSettings s;
    IniFile ini;
    if (!ini.load(path))
        return s;
    s.enabled = ini.readString(kNetworkKeyingSection, kEnabledKey, QString()) == QLatin1String("1");
    s.port = portFromText(ini.readString(kNetworkKeyingSection, kPortKey, QString()));
    return s;
}

bool storeNetworkKeyingSettings(const QString& path, const NetworkKeyingSettings& s) {
    return editIniFile(path, [&](IniFile& ini) { return writeNetworkKeyingSettings(ini, s); });
}

bool writeNetworkKeyingSettings(IniFile& ini, const NetworkKeyingSettings& s) {
    // Network keying never configured: the file stays exactly as the program without it wrote it.
    if (s == NetworkKeyingSettings{} && !ini.hasKey(kNetworkKeyingSection, kEnabledKey) &&
        !ini.hasKey(kNetworkKeyingSection, kPortKey))
        return true;
    // When either key exists, both are written, even with default values, so that switching off
    // replaces an old "1". A refused first write skips the second.
    return ini.writeString(kNetworkKeyingSection, kEnabledKey,
                           s.enabled ? QStringLiteral("1") : QStringLiteral("0")) &&
           ini.writeString(kNetworkKeyingSection, kPortKey, QString::number(s.port));
}

} // namespace settings
