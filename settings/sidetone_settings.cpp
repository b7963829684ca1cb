/*
 * Turns the Sidetone section into a SidetoneSettings and back. Loading starts from a
 * default-constructed value and replaces a field only when its text is acceptable, while writing
 * compares against another default-constructed value to tell which keys are at their defaults.
 * Storing to a path runs the same write function that callers holding an open IniFile use.
 */
#include "settings/sidetone_settings.h"

#include "settings/ini_file.h"

namespace settings {

namespace {

const QString kEnabledKey = QStringLiteral("Enabled");
const QString kPitchKey = QStringLiteral("Pitch");
const QString kVolumeKey = QStringLiteral("Volume");
const QString kTransmitOffKey = QStringLiteral("TransmitOff");

// A decimal number of digits only within min..max, else the default.
int numberFromText(const QString& text, int min, int max, int fallback) {
    // Five digits at most keep n at 99999 or less, so the sum below cannot overflow an int.
    if (text.isEmpty() || text.size() > 5)
        return fallback;
    int n = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return fallback;
        n = n * 10 + (c.unicode() - '0');
    }
    // Out of range is not clamped: a pitch of 250 gives the fallback 600, not 300. Leading zeros
    // pass, so "0700" is 700.
    return n >= min && n <= max ? n : fallback;
}

} // namespace

SidetoneSettings loadSidetoneSettings(const QString& path) {
    SidetoneSettings s;
    IniFile ini;
    if (!ini.load(path))
        return s;
    const auto read = [&ini](const QString& key) {
        return ini.readString(kSidetoneSection, key, QString());
    };
    // Each fallback is the field's own value, which is still the default here.
    s.enabled = switchFromText(read(kEnabledKey), s.enabled);
    s.pitch = numberFromText(read(kPitchKey), kSidetonePitchMin, kSidetonePitchMax, s.pitch);
    s.volume = numberFromText(read(kVolumeKey), 0, kSidetoneVolumeMax, s.volume);
    s.transmitOff = switchFromText(read(kTransmitOffKey), s.transmitOff);
    return s;
}

bool storeSidetoneSettings(const QString& path, const SidetoneSettings& s) {
    return editIniFile(path, [&](IniFile& ini) { return writeSidetoneSettings(ini, s); });
}

bool writeSidetoneSettings(IniFile& ini, const SidetoneSettings& s) {
    const SidetoneSettings defaults;
    ChangedKeys keys(ini, kSidetoneSection);
    keys.write(kEnabledKey, s.enabled == defaults.enabled, switchText(s.enabled));
    keys.write(kPitchKey, s.pitch == defaults.pitch, QString::number(s.pitch));
    keys.write(kVolumeKey, s.volume == defaults.volume, QString::number(s.volume));
    keys.write(kTransmitOffKey, s.transmitOff == defaults.transmitOff, switchText(s.transmitOff));
    return keys.ok();
}

} // namespace settings
