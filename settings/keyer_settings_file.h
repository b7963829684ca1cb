#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace settings {

inline const QString kKeyerSettingsFileName = QStringLiteral("TYLOcw.cfg");

// The 15 lines of the keyer settings file, in file order. Speed and factor are kept as the text
// of their lines: LOAD converts them when it hands them out.
struct KeyerSettings {
    static constexpr int kMemories = 6;
    static constexpr int kLines = 15;

    std::array<QString, kMemories> messages; // lines 1 to 6: memories A to F
    std::array<QString, kMemories> names;    // lines 7 to 12
    QString callSign;                        // line 13
    QString speed;                           // line 14, words per minute
    QString factor;                          // line 15, calibration factor
};

// The keyer settings file of `folder`: the existing one, found without regard to the case of its
// name, else the file of that name that SAVE creates.
QString keyerSettingsPath(const QString& folder);
// True when anything stands under the keyer settings file's name in `folder`: the file (its name
// in any letter case), or a folder or a link in its place. False before the first SAVE.
bool keyerSettingsFileExists(const QString& folder);

// Reads the keyer settings file of `folder`, found without regard to the case of its name. A
// missing file gives 15 empty values, a line the file does not have reads as empty, and a read
// error ends the reading silently (the lines not read stay empty).
KeyerSettings readKeyerSettingsFile(const QString& folder);

// Replaces the keyer settings file of `folder` (the existing file of that name in any letter
// case, else "TYLOcw.cfg") with the 15 values, each ended by CR LF. The file is replaced in one
// step: throws FileError with the system's text and leaves the old file whole on failure.
void writeKeyerSettingsFile(const QString& folder, const KeyerSettings& values);

// The caption of message button `number` (1 to 6): the name followed by " F<number>", of which
// the first 8 characters are shown ("AB" gives "AB F1", "ABCDEFGH" gives "ABCDEFGH").
QString messageButtonCaption(const QString& name, int number);

// The caption of the Message 7 button: the first 8 characters of the call sign.
QString callSignCaption(const QString& callSign);

// The number that LOAD reads from the first 8 characters of a line. Throws keyer::ConvertError
// "''<first 8 characters>'' is not a valid integer value".
std::int32_t lineInteger(const QString& line);

} // namespace settings
