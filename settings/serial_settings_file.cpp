/*
 * Gathers the sections of one settings file into a single IniFile within one editIniFile call, so
 * a section that is refused neither stops the later ones nor undoes those before it.
 */
#include "settings/serial_settings_file.h"

#include "settings/ini_file.h"

#include <functional>

namespace settings {

bool storeSerialSettingsFile(const QString& path, const SerialSettingsFileContents& c) {
    bool ok = true;
    const bool saved = editIniFile(path, [&](IniFile& ini) {
        // A refused section is taken back whole, so that no half of it is written.
        const auto section = [&](const std::function<bool(IniFile&)>& write) {
            // Copied afresh for each section, so taking one back keeps the sections already
            // accepted.
            const IniFile kept = ini;
            if (!write(ini)) {
                ini = kept;
                ok = false;
            }
        };
        section([&](IniFile& f) { return writeSerialSettings(f, c.serial); });
        section([&](IniFile& f) { return writeNetworkKeyingSettings(f, c.network); });
        section([&](IniFile& f) { return writeKeyDownLevel(f, c.keyDown); });
        section([&](IniFile& f) { return writePttSettings(f, c.ptt); });
        section([&](IniFile& f) { return writeSidetoneSettings(f, c.sidetone); });
        section([&](IniFile& f) { return writeTimingSettings(f, c.timing); });
        // True even after a refusal, so the accepted sections still get saved; ok carries the
        // refusal to the caller.
        return true;
    });
    return saved && ok;
}

} // namespace settings
