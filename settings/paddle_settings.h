#pragma once

#include "keyer/character_keyer.h"
#include "keyer/paddle.h"
#include "settings/keying_interface_settings.h"

#include <QString>

namespace settings {

class IniFile;

// The paddle, kept in section Paddle of the serial settings file. The paddle's common goes to a
// supply (a line held asserted, or the port's ground through the interface), its dit and dah
// contacts to two of the port's inputs.
inline const QString kPaddleSection = QStringLiteral("Paddle");

// The status-line inputs of a serial port (DB9 pins: DCD 1, DSR 6, CTS 8, RI 9).
enum class PaddleInput { DSR, CTS, DCD, RI };
// Which input level is a closed contact.
enum class PaddleClosedLevel { Asserted, Cleared };
// The line of the paddle's port held asserted as the contacts' supply.
enum class PaddleSupply { None, DTR, RTS };

struct PaddleSettings {
    bool enabled = false;                                   // Enabled=0|1
    QString port;                                           // Port=: empty is the keying port
    PaddleInput dit = PaddleInput::DSR;                     // Dit=DSR|CTS|DCD|RI
    PaddleInput dah = PaddleInput::CTS;                     // Dah=, never the same as Dit
    PaddleClosedLevel closed = PaddleClosedLevel::Asserted; // Closed=Asserted|Cleared
    PaddleSupply supply = PaddleSupply::None;               // Supply=None|DTR|RTS
    keyer::PaddleMode mode = keyer::PaddleMode::IambicB;    // Mode=IambicB|IambicA|...
    bool swap = false;                                      // Swap=0|1
    bool operator==(const PaddleSettings&) const = default;
};

// Reads section Paddle, keys and values without regard to case (Port is kept as written, without
// the blanks around it). A missing file, section or key, or a value that is none of the key's,
// gives the key's default. Dit and Dah naming the same input are both read as their defaults.
PaddleSettings loadPaddleSettings(const QString& path);
PaddleSettings readPaddleSettings(const IniFile& ini);

// Writes the keys of section Paddle, each only when it differs from its default or the file has
// it already, leaving every other byte of the file as it was: the file of an operator who never
// set up a paddle stays byte for byte as it was. False when the file could not be read or
// written, or a value was refused (a line end in Port).
bool storePaddleSettings(const QString& path, const PaddleSettings& s);
bool writePaddleSettings(IniFile& ini, const PaddleSettings& s);

// Why the paddle cannot be used with these settings, as a sentence for the operator, or an empty
// text when it can: Dit and Dah on the same input; a supply that is the keying or the PTT line,
// when the paddle is on the keying port (`samePort`: Port empty, or naming the keying port's
// device).
QString paddleSettingsProblem(const PaddleSettings& s, keyer::KeyLine keyingLine, PttLine pttLine,
                              bool samePort);

QString paddleInputText(PaddleInput input);
QString paddleModeText(keyer::PaddleMode mode);
QString paddleSupplyText(PaddleSupply supply);
// The control line a supply holds (None for None).
keyer::KeyLine paddleSupplyLine(PaddleSupply supply);

} // namespace settings
