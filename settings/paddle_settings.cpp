/*
 * Translates the paddle settings between their struct and the ini section, and checks whether they
 * fit the lines already in use on the port. Reading matches each text against the same text
 * functions that writing uses, so both directions share one spelling. Defaults come from a
 * default-constructed PaddleSettings on both sides, so changing a default in the struct changes
 * what a missing key means. The check is separate from loading and storing: callers must ask for
 * it themselves.
 */
#include "settings/paddle_settings.h"

#include "settings/ini_file.h"

namespace settings {

namespace {

const QString kEnabledKey = QStringLiteral("Enabled");
const QString kPortKey = QStringLiteral("Port");
const QString kDitKey = QStringLiteral("Dit");
const QString kDahKey = QStringLiteral("Dah");
const QString kClosedKey = QStringLiteral("Closed");
const QString kSupplyKey = QStringLiteral("Supply");
const QString kModeKey = QStringLiteral("Mode");
const QString kSwapKey = QStringLiteral("Swap");

// The values that reading can recognise. An enum value added without an entry here could be
// written but would read back as the default.
constexpr PaddleInput kInputs[] = {PaddleInput::DSR, PaddleInput::CTS, PaddleInput::DCD,
                                   PaddleInput::RI};
constexpr keyer::PaddleMode kModes[] = {keyer::PaddleMode::IambicB, keyer::PaddleMode::IambicA,
                                        keyer::PaddleMode::Ultimatic, keyer::PaddleMode::Bug,
                                        keyer::PaddleMode::Straight};
constexpr PaddleSupply kSupplies[] = {PaddleSupply::None, PaddleSupply::DTR, PaddleSupply::RTS};

bool same(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The value of `choices` whose text is `text` without regard to case, else `fallback`.
template <class T, std::size_t N, class TextOf>
T choiceFromText(const QString& text, const T (&choices)[N], TextOf textOf, T fallback) {
    // The candidates are compared through textOf, so no second table of texts has to be kept in
    // step with the writer.
    for (T c : choices)
        if (same(text, textOf(c)))
            return c;
    return fallback;
}

QString closedText(PaddleClosedLevel level) {
    return level == PaddleClosedLevel::Cleared ? QStringLiteral("Cleared")
                                               : QStringLiteral("Asserted");
}

} // namespace

// The default input leaves the switch by break and shares the final return, so the function
// returns a text for any value. There is no default label, which lets a compiler warn about an
// enum value that has no case.
QString paddleInputText(PaddleInput input) {
    switch (input) {
    case PaddleInput::CTS:
        return QStringLiteral("CTS");
    case PaddleInput::DCD:
        return QStringLiteral("DCD");
    case PaddleInput::RI:
        return QStringLiteral("RI");
    case PaddleInput::DSR:
        break;
    }
    return QStringLiteral("DSR");
}

QString paddleModeText(keyer::PaddleMode mode) {
    switch (mode) {
    case keyer::PaddleMode::IambicA:
        return QStringLiteral("IambicA");
    case keyer::PaddleMode::Ultimatic:
        return QStringLiteral("Ultimatic");
    case keyer::PaddleMode::Bug:
        return QStringLiteral("Bug");
    case keyer::PaddleMode::Straight:
        return QStringLiteral("Straight");
    case keyer::PaddleMode::IambicB:
        break;
    }
    return QStringLiteral("IambicB");
}

QString paddleSupplyText(PaddleSupply supply) {
    switch (supply) {
    case PaddleSupply::DTR:
        return QStringLiteral("DTR");
    case PaddleSupply::RTS:
        return QStringLiteral("RTS");
    case PaddleSupply::None:
        break;
    }
    return QStringLiteral("None");
}

// Maps to the keyer's own line type so that a supply can be compared directly with the keying
// line.
keyer::KeyLine paddleSupplyLine(PaddleSupply supply) {
    switch (supply) {
    case PaddleSupply::DTR:
        return keyer::KeyLine::DTR;
    case PaddleSupply::RTS:
        return keyer::KeyLine::RTS;
    case PaddleSupply::None:
        break;
    }
    return keyer::KeyLine::None;
}

PaddleSettings readPaddleSettings(const IniFile& ini) {
    PaddleSettings s;
    const auto read = [&ini](const QString& key) {
        return ini.readString(kPaddleSection, key, QString()).trimmed();
    };
    // The struct's initial value is passed as the fallback, here and for the choices below.
    s.enabled = switchFromText(read(kEnabledKey), s.enabled);
    s.port = read(kPortKey);
    s.dit = choiceFromText(read(kDitKey), kInputs, paddleInputText, s.dit);
    s.dah = choiceFromText(read(kDahKey), kInputs, paddleInputText, s.dah);
    // Two contacts cannot share an input. This also happens with one key alone: a file with only
    // Dit=CTS meets the default Dah, CTS, and both go back to their defaults, DSR and CTS.
    if (s.dit == s.dah) {
        const PaddleSettings defaults;
        s.dit = defaults.dit;
        s.dah = defaults.dah;
    }
    const QString closed = read(kClosedKey);
    // Only Cleared is tested, since the struct already starts as Asserted and other text must
    // leave it so.
    if (same(closed, closedText(PaddleClosedLevel::Cleared)))
        s.closed = PaddleClosedLevel::Cleared;
    s.supply = choiceFromText(read(kSupplyKey), kSupplies, paddleSupplyText, s.supply);
    s.mode = choiceFromText(read(kModeKey), kModes, paddleModeText, s.mode);
    s.swap = switchFromText(read(kSwapKey), s.swap);
    return s;
}

PaddleSettings loadPaddleSettings(const QString& path) {
    IniFile ini;
    if (!ini.load(path))
        return PaddleSettings();
    return readPaddleSettings(ini);
}

bool storePaddleSettings(const QString& path, const PaddleSettings& s) {
    return editIniFile(path, [&](IniFile& ini) { return writePaddleSettings(ini, s); });
}

bool writePaddleSettings(IniFile& ini, const PaddleSettings& s) {
    const PaddleSettings d;
    ChangedKeys keys(ini, kPaddleSection);
    keys.write(kEnabledKey, s.enabled == d.enabled, switchText(s.enabled));
    // Trimmed as on reading, so that a port of blanks counts as the default, the keying port, and
    // a stored name reads back the same.
    keys.write(kPortKey, s.port.trimmed().isEmpty(), s.port.trimmed());
    keys.write(kDitKey, s.dit == d.dit, paddleInputText(s.dit));
    keys.write(kDahKey, s.dah == d.dah, paddleInputText(s.dah));
    keys.write(kClosedKey, s.closed == d.closed, closedText(s.closed));
    keys.write(kSupplyKey, s.supply == d.supply, paddleSupplyText(s.supply));
    keys.write(kModeKey, s.mode == d.mode, paddleModeText(s.mode));
    keys.write(kSwapKey, s.swap == d.swap, switchText(s.swap));
    // Gives the combined outcome of the writes above, whose results are not checked one by one.
    return keys.ok();
}

// Returns the first problem found. The contacts are checked before the port, because two contacts
// on one input are wrong on whichever port the paddle uses.
QString paddleSettingsProblem(const PaddleSettings& s, keyer::KeyLine keyingLine, PttLine pttLine,
                              bool samePort) {
    if (s.dit == s.dah)
        return QStringLiteral("The dit and dah contacts must be on two different inputs: both "
                              "are on %1.")
            .arg(paddleInputText(s.dit));
    // On a port of its own the paddle's supply cannot collide with keying or PTT. Leaving here for
    // None also keeps the comparison below from matching a supply of None with a keying line of
    // None.
    if (!samePort || s.supply == PaddleSupply::None)
        return QString();
    const bool dtr = s.supply == PaddleSupply::DTR;
    // A supply line must stay asserted, while the keying line changes with each element, so one
    // line cannot do both. Every %1 in the sentence is filled by the single arg call.
    if (paddleSupplyLine(s.supply) == keyingLine)
        return QStringLiteral("The paddle's supply cannot be %1: %1 keys the transmitter on "
                              "this port. Choose the other line or None.")
            .arg(paddleSupplyText(s.supply));
    // PttLine is a different enum from KeyLine, so the two lines are compared by name here.
    if ((dtr && pttLine == PttLine::DTR) || (!dtr && pttLine == PttLine::RTS))
        return QStringLiteral("The paddle's supply cannot be %1: %1 switches PTT on this port. "
                              "Choose the other line or None.")
            .arg(paddleSupplyText(s.supply));
    return QString();
}

} // namespace settings
