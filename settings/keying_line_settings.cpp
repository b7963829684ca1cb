/*
 * Keeps a two-valued setting as one key of an ini file and marks it in a panel text. Loading and
 * storing each read the file afresh, so no state is held between calls, and a store carries the
 * rest of the document through to the save.
 */
#include "settings/keying_line_settings.h"

#include "settings/ini_file.h"

namespace settings {

namespace {

const QString kKeyDownKey = QStringLiteral("KeyDown");
const QString kCleared = QStringLiteral("Cleared");
const QString kAsserted = QStringLiteral("Asserted");

} // namespace

KeyDownLevel loadKeyDownLevel(const QString& path) {
    IniFile ini;
    if (!ini.load(path))
        return KeyDownLevel::Cleared;
    const QString text = ini.readString(kKeyingLineSection, kKeyDownKey, QString());
    return text.compare(kAsserted, Qt::CaseInsensitive) == 0 ? KeyDownLevel::Asserted
                                                             : KeyDownLevel::Cleared;
}

bool storeKeyDownLevel(const QString& path, KeyDownLevel level) {
    IniFile ini;
    if (!ini.load(path))
        return false; // writing now would throw away the parts of the file that were not read
    // Only an absent key is skipped: a file that already holds KeyDown=Asserted is rewritten to
    // Cleared, so going back to the default takes effect.
    if (level == KeyDownLevel::Cleared && !ini.hasKey(kKeyingLineSection, kKeyDownKey))
        return true;
    return ini.writeString(kKeyingLineSection, kKeyDownKey,
                           level == KeyDownLevel::Asserted ? kAsserted : kCleared) &&
           ini.trySave(path);
}

QString keyingLinePanelText(const QString& keyingLine, KeyDownLevel level) {
    return level == KeyDownLevel::Asserted ? keyingLine + QLatin1Char('+') : keyingLine;
}

} // namespace settings
