#include "settings/keyer_settings_file.h"

#include "keyer/conversions.h"
#include "settings/text_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace settings {

namespace {

constexpr int kCaptionLength = 8; // a message button shows this much of its caption
constexpr int kNumberLength = 8;  // LOAD reads the speed and factor from this much of a line

} // namespace

KeyerSettings readKeyerSettingsFile(const QString& folder) {
    KeyerSettings s;
    const QString path = findFileIgnoringCase(folder, kKeyerSettingsFileName);
    QStringList lines;
    if (!path.isEmpty())
        readLines(path, KeyerSettings::kLines, lines);
    for (int i = 0; i < KeyerSettings::kMemories; ++i) {
        s.messages[i] = lines.value(i);
        s.names[i] = lines.value(KeyerSettings::kMemories + i);
    }
    s.callSign = lines.value(12);
    s.speed = lines.value(13);
    s.factor = lines.value(14);
    return s;
}

QString keyerSettingsPath(const QString& folder) {
    const QString existing = findFileIgnoringCase(folder, kKeyerSettingsFileName);
    return existing.isEmpty() ? QDir(folder).filePath(kKeyerSettingsFileName) : existing;
}

bool keyerSettingsFileExists(const QString& folder) {
    if (!findFileIgnoringCase(folder, kKeyerSettingsFileName).isEmpty())
        return true;
    // Something else under the name (a folder, a link that leads nowhere) is there too: SAVE
    // cannot simply create the file.
    const QFileInfo exact(QDir(folder).filePath(kKeyerSettingsFileName));
    return exact.exists() || exact.isSymLink();
}

void writeKeyerSettingsFile(const QString& folder, const KeyerSettings& values) {
    const QString path = keyerSettingsPath(folder);
    QStringList lines;
    lines.reserve(KeyerSettings::kLines);
    for (const QString& m : values.messages)
        lines << m;
    for (const QString& n : values.names)
        lines << n;
    lines << values.callSign << values.speed << values.factor;
    writeLines(path, lines);
}

QString messageButtonCaption(const QString& name, int number) {
    return (name + QStringLiteral(" F%1").arg(number)).left(kCaptionLength);
}

QString callSignCaption(const QString& callSign) {
    return callSign.left(kCaptionLength);
}

std::int32_t lineInteger(const QString& line) {
    // The error text carries the cut line; UTF-8 keeps its characters through the error guard.
    return keyer::strToInt(line.left(kNumberLength).toStdString());
}

} // namespace settings
