#pragma once

#include <string>
#include <vector>

namespace e2e {

// One change of a keying line as a watcher saw it: when, and whether the key is down after it.
struct LevelChange {
    double seconds = 0;
    bool down = false;
};

// What a keying line keyed, read back from its changes.
struct KeyedText {
    // The characters, a word space as one " ", an element group that spells no character as "*".
    std::string text;
    // The same in dots and dashes: " " between characters, " / " between words.
    std::string morse;
    double unitSeconds = 0; // the unit the trace was read with
    int keyDowns = 0;       // key-downs seen, a last one still held included
    // False where the trace ends inside a character: the key still down, or less than a
    // character space after the last key-up before the trace's end.
    bool complete = true;
};

// Reads the Morse keyed by CHANGES (in time order; repeated levels are ignored, and a key-down
// under way at the first change is not counted, its start being unknown). The unit is estimated
// from the trace itself, starting from UNITHINT seconds where one is given (a trace of dashes
// alone cannot tell a dash from a dot otherwise). END is when the trace was last looked at, or
// below 0 where the trace is known to be over.
KeyedText decodeTrace(const std::vector<LevelChange>& changes, double end = -1,
                      double unitHint = 0);

// CHANGES without the key-downs and key-ups shorter than SECONDS (each such blip taken out with
// the change that ends it), for a trace where a port's open may blip the line.
std::vector<LevelChange> withoutBlips(const std::vector<LevelChange>& changes, double seconds);

// The unit of WPM words a minute ("PARIS " is 50 units).
inline double unitOfWpm(double wpm) {
    return 1.2 / wpm;
}

} // namespace e2e
