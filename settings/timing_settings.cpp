/*
 * Converts the Timing section to and from keyer::TimingSettings. Loading begins with the defaults
 * and lets each key replace its own field only if the text passes that key's check, so one bad
 * value does not affect the others. Writing hands each key to ChangedKeys with a flag telling
 * whether the value is at its default, and ratioText gives the ratio a form that ratioFromText
 * reads back.
 */
#include "settings/timing_settings.h"

#include "settings/ini_file.h"

#include <cmath>

namespace settings {

namespace {

const QString kSpacingKey = QStringLiteral("Spacing");
const QString kHoldSpeedKey = QStringLiteral("HoldSpeed");
const QString kWeightKey = QStringLiteral("Weight");
const QString kRatioKey = QStringLiteral("Ratio");
const QString kFarnsworthKey = QStringLiteral("Farnsworth");
const QString kFirstExtensionKey = QStringLiteral("FirstExtension");
const QString kCompensationKey = QStringLiteral("Compensation");

// A whole number of digits only (blanks around it allowed) within min..max, else the default.
int numberFromText(const QString& text, int min, int max, int fallback) {
    const QString t = text.trimmed();
    // The length limit also keeps n below 100000, well inside an int.
    if (t.isEmpty() || t.size() > 5)
        return fallback;
    int n = 0;
    for (QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return fallback;
        n = n * 10 + (c.unicode() - '0');
    }
    return n >= min && n <= max ? n : fallback;
}

// "3", "3.0" or "2.75" (a point, at most two decimals) within the range, else the default.
double ratioFromText(const QString& text, double fallback) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 5)
        return fallback;
    for (QChar c : t)
        if ((c < QLatin1Char('0') || c > QLatin1Char('9')) && c != QLatin1Char('.'))
            return fallback;
    bool ok = false;
    const double r = t.toDouble(&ok);
    if (!ok || !(r >= keyer::kRatioMin && r <= keyer::kRatioMax))
        return fallback;
    // Rounds to hundredths, the finest step ratioText writes: "2.756" fits the five characters and
    // becomes 2.76.
    return std::round(r * 100.0) / 100.0;
}

} // namespace

QString ratioText(double ratio) {
    const double tenths = std::round(ratio * 10.0);
    // Tells whether one decimal is enough. 3.0 gives 30 tenths exactly and is written "3.0"; 2.75
    // gives 27.5, half a tenth away from 28, and is written "2.75". The small tolerance absorbs
    // binary rounding in the multiplication.
    if (std::abs(ratio * 10.0 - tenths) < 1e-9)
        return QString::number(ratio, 'f', 1);
    return QString::number(ratio, 'f', 2);
}

keyer::TimingSettings loadTimingSettings(const QString& path) {
    keyer::TimingSettings t;
    IniFile ini;
    if (!ini.load(path))
        return t;
    const auto read = [&ini](const QString& key) {
        // Trimmed here because Spacing and HoldSpeed are compared as whole texts.
        return ini.readString(kTimingSection, key, QString()).trimmed();
    };
    const QString spacing = read(kSpacingKey);
    // Only "Standard" is looked for; any other text, "Designed" included, leaves the default
    // spacing.
    if (spacing.compare(QLatin1String("Standard"), Qt::CaseInsensitive) == 0)
        t.spacing = keyer::Spacing::Standard;
    const QString hold = read(kHoldSpeedKey);
    if (hold == QLatin1String("0"))
        t.holdSpeed = false;
    t.weight = numberFromText(read(kWeightKey), keyer::kWeightMin, keyer::kWeightMax, t.weight);
    t.ratio = ratioFromText(read(kRatioKey), t.ratio);
    const int farnsworth = numberFromText(read(kFarnsworthKey), 0, 70, t.farnsworth);
    // The range 0..70 also admits 1 to 4, which are neither off nor a valid speed. A 3 gets here
    // and is replaced by the default, which t.farnsworth still holds; 0 and 5 are kept.
    t.farnsworth = farnsworth == 0 || farnsworth >= 5 ? farnsworth : t.farnsworth;
    t.firstExtensionMs = numberFromText(read(kFirstExtensionKey), 0, keyer::kFirstExtensionMaxMs,
                                        t.firstExtensionMs);
    t.compensationMs =
        numberFromText(read(kCompensationKey), 0, keyer::kCompensationMaxMs, t.compensationMs);
    return t;
}

bool storeTimingSettings(const QString& path, const keyer::TimingSettings& t) {
    return editIniFile(path, [&](IniFile& ini) { return writeTimingSettings(ini, t); });
}

bool writeTimingSettings(IniFile& ini, const keyer::TimingSettings& t) {
    const keyer::TimingSettings d;
    ChangedKeys keys(ini, kTimingSection);
    keys.write(kSpacingKey, t.spacing == d.spacing,
               t.spacing == keyer::Spacing::Standard ? QStringLiteral("Standard")
                                                     : QStringLiteral("Designed"));
    keys.write(kHoldSpeedKey, t.holdSpeed == d.holdSpeed, switchText(t.holdSpeed));
    keys.write(kWeightKey, t.weight == d.weight, QString::number(t.weight));
    // The flag compares the exact ratio, not its text, so a ratio that differs from the default
    // only beyond the second decimal still counts as changed.
    keys.write(kRatioKey, t.ratio == d.ratio, ratioText(t.ratio));
    keys.write(kFarnsworthKey, t.farnsworth == d.farnsworth, QString::number(t.farnsworth));
    keys.write(kFirstExtensionKey, t.firstExtensionMs == d.firstExtensionMs,
               QString::number(t.firstExtensionMs));
    keys.write(kCompensationKey, t.compensationMs == d.compensationMs,
               QString::number(t.compensationMs));
    return keys.ok();
}

} // namespace settings
