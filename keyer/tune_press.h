#pragma once

#include "keyer/character_keyer.h"

#include <vector>

namespace keyer {

// The TUNE hold: whether it is active and which line it keys down. A hold keys exactly one line,
// the keying line of the press that began it.
struct TuneState {
    bool tuning = false;
    KeyLine held = KeyLine::None;
    bool operator==(const TuneState&) const = default;
};

// One control-mode change of a press: hold puts the line's control mode to key down, release puts
// it to key up (which level of the line each is, is the serial port's business).
struct TuneModeChange {
    KeyLine line;
    bool hold;
    bool operator==(const TuneModeChange&) const = default;
};

struct TunePress {
    std::vector<TuneModeChange> changes; // in this order, before the state changes
    TuneState after;
};

// What a press of TUNE does with the hold `before` and the current keying line.
// Off: a hold on the keying line when it is DTR or RTS, else nothing.
// On: the held line is released, and so is the current keying line when it is another of DTR and
// RTS; the hold ends whatever the keying line is now. So a hold begun on one line is never left
// keyed down after the keying line changed to another.
TunePress pressTune(TuneState before, KeyLine keyingLine);

// Caption of the TUNE button for the state.
const char* tuneCaption(bool tuning);

} // namespace keyer
