#pragma once

#include <QString>

namespace settings {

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

// The text of the status-bar panel that shows the keying line: the line's name, with "+" after
// it when key down is the line asserted ("DTR+"), so that the operator sees the level in force.
QString keyingLinePanelText(const QString& keyingLine, KeyDownLevel level);

} // namespace settings
