/*
 * Works out what a press of TUNE does without touching a line: the caller gets the mode changes in
 * order and the state to keep for the next press.
 */
#include "keyer/tune_press.h"

namespace keyer {

TunePress pressTune(TuneState before, KeyLine keyingLine) {
    TunePress press;
    if (!before.tuning) {
        if (keyingLine == KeyLine::None) {
            press.after = before;
            return press;
        }
        press.changes.push_back({keyingLine, true});
        press.after = {true, keyingLine};
        return press;
    }
    if (before.held != KeyLine::None)
        press.changes.push_back({before.held, false});
    // Comparing with the held line avoids releasing it twice.
    if (keyingLine != KeyLine::None && keyingLine != before.held)
        press.changes.push_back({keyingLine, false});
    press.after = {false, KeyLine::None};
    return press;
}

const char* tuneCaption(bool tuning) {
    return tuning ? "TUNING" : "TUNE";
}

} // namespace keyer
