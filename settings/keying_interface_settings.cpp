/*
 * Reads and writes the keying line's key-down level and the PTT line with its lead and tail times,
 * all in one section of an ini file, and builds the status panel text from them. Loading turns
 * unusable text into a default, so callers get a usable value even when the file cannot be loaded.
 * The store functions hand the matching write function to editIniFile, so the same write rules
 * apply to a path and to a document the caller already holds.
 */
#include "settings/keying_interface_settings.h"

#include "settings/ini_file.h"

#include <algorithm>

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
    return editIniFile(path, [&](IniFile& ini) { return writeKeyDownLevel(ini, level); });
}

bool writeKeyDownLevel(IniFile& ini, KeyDownLevel level) {
    // A file without the key already reads as Cleared, so nothing needs writing. Once the key
    // exists, Cleared must be written to replace an earlier Asserted.
    if (level == KeyDownLevel::Cleared && !ini.hasKey(kKeyingLineSection, kKeyDownKey))
        return true;
    return ini.writeString(kKeyingLineSection, kKeyDownKey,
                           level == KeyDownLevel::Asserted ? kAsserted : kCleared);
}

QString keyingLinePanelText(const QString& keyingLine, KeyDownLevel level) {
    return level == KeyDownLevel::Asserted ? keyingLine + QLatin1Char('+') : keyingLine;
}

QString keyingLinePanelText(const QString& keyingLine, KeyDownLevel level, PttLine ptt,
                            bool pttOn) {
    QString text = keyingLinePanelText(keyingLine, level);
    if (ptt == PttLine::None)
        return text;
    // One level decides both plus signs, because PTT shares the keying line's polarity: DTR,
    // Asserted, RTS and PTT on give "DTR+ PTT RTS+ ON".
    text += QStringLiteral(" PTT ") + keyingLinePanelText(pttLineText(ptt), level);
    if (pttOn)
        text += QStringLiteral(" ON");
    return text;
}

QString pttLineText(PttLine line) {
    switch (line) {
    case PttLine::DTR:
        return QStringLiteral("DTR");
    case PttLine::RTS:
        return QStringLiteral("RTS");
    case PttLine::None:
        break;
    }
    return QStringLiteral("None");
}

namespace {

const QString kPttKey = QStringLiteral("Ptt");
const QString kPttLeadKey = QStringLiteral("PttLead");
const QString kPttTailKey = QStringLiteral("PttTail");

int readMs(const IniFile& ini, const QString& key) {
    bool ok = false;
    // Parsed as 64 bits so that a number too large for int is still clamped: 3000000000 gives
    // 2500, and -5 gives 0.
    const qlonglong v =
        ini.readString(kKeyingLineSection, key, QString()).trimmed().toLongLong(&ok);
    if (!ok)
        return 0;
    return static_cast<int>(std::clamp<qlonglong>(v, 0, kPttTimeMaxMs));
}

} // namespace

PttSettings loadPttSettings(const QString& path) {
    PttSettings ptt;
    IniFile ini;
    if (!ini.load(path))
        return ptt;
    const QString line = ini.readString(kKeyingLineSection, kPttKey, QString()).trimmed();
    // Text that matches neither line, "None" included, leaves the default PttLine::None.
    for (PttLine l : {PttLine::DTR, PttLine::RTS})
        if (line.compare(pttLineText(l), Qt::CaseInsensitive) == 0)
            ptt.line = l;
    ptt.leadMs = readMs(ini, kPttLeadKey);
    ptt.tailMs = readMs(ini, kPttTailKey);
    return ptt;
}

bool storePttSettings(const QString& path, const PttSettings& ptt) {
    return editIniFile(path, [&](IniFile& ini) { return writePttSettings(ini, ptt); });
}

bool writePttSettings(IniFile& ini, const PttSettings& ptt) {
    ChangedKeys keys(ini, kKeyingLineSection);
    // The second argument tells ChangedKeys whether the value is the default, which decides if a
    // missing key is added.
    keys.write(kPttKey, ptt.line == PttLine::None, pttLineText(ptt.line));
    keys.write(kPttLeadKey, ptt.leadMs == 0, QString::number(ptt.leadMs));
    keys.write(kPttTailKey, ptt.tailMs == 0, QString::number(ptt.tailMs));
    return keys.ok();
}

} // namespace settings
