#pragma once

#include <QString>

namespace settings {

class IniFile;

// Which level of the keying line keys the transmitter down, kept in section KeyingLine of the
// serial settings file. Cleared is how the program was designed: key down is the line cleared
// and it rests set. Asserted is for the common transistor and opto-coupler interfaces, which key
// when the line is asserted: key down is the line set and it rests cleared.
enum class KeyDownLevel { Cleared, Asserted };

inline const QString kKeyingLineSection = QStringLiteral("KeyingLine");

// Reads key KeyDown of section KeyingLine of the ini file at `path`: "Asserted", in any letter
// case, is the asserted level; a missing file, section or key, or any other text, is Cleared.
KeyDownLevel loadKeyDownLevel(const QString& path);

// Writes KeyDown=Cleared or KeyDown=Asserted into section KeyingLine of the ini file at `path`
// (created when missing), leaving every other byte of the file as it was. Cleared is not added to
// a file that has no such key, so that the file of an operator who never chose stays as it was.
// Returns false when the file could not be read or written.
bool storeKeyDownLevel(const QString& path, KeyDownLevel level);
// The same key written into a document read before (false: refused).
bool writeKeyDownLevel(IniFile& ini, KeyDownLevel level);

// The line that switches the transmitter (and an amplifier) to transmit, in section KeyingLine:
// Ptt=None, DTR or RTS; PttLead and PttTail, in milliseconds, how long PTT is on before the
// first element of a send and after its last key-up. PTT is on at the level that keys down (the
// same polarity as the keying line).
enum class PttLine { None, DTR, RTS };
constexpr int kPttTimeMaxMs = 2500;
struct PttSettings {
    PttLine line = PttLine::None;
    int leadMs = 0;
    int tailMs = 0;
    bool operator==(const PttSettings&) const = default;
};

// Reads keys Ptt, PttLead and PttTail of section KeyingLine, without regard to case. A key that
// is missing, or is no line name or no decimal number, gives its default (None, 0, 0); a number
// outside 0..2500 is clamped into it.
PttSettings loadPttSettings(const QString& path);

// Writes the three keys, each only when it differs from its default or is already in the file
// (as KeyDown), leaving every other byte of the file as it was. Returns false when the file could
// not be read or written.
bool storePttSettings(const QString& path, const PttSettings& ptt);
// The same keys written into a document read before (false: refused).
bool writePttSettings(IniFile& ini, const PttSettings& ptt);

QString pttLineText(PttLine line);

// The text of the status-bar panel that shows the keying line: the line's name, with "+" after
// it when key down is the line asserted ("DTR+"), so that the operator sees the level in force;
// then the PTT line when there is one ("DTR+ PTT RTS+"), and "ON" after it while PTT is on.
QString keyingLinePanelText(const QString& keyingLine, KeyDownLevel level);
QString keyingLinePanelText(const QString& keyingLine, KeyDownLevel level, PttLine ptt, bool pttOn);

} // namespace settings
