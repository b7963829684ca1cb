#pragma once

#include <string_view>

namespace keyer {

// The serial control line that keys the transmitter. Only the exact texts "DTR" and "RTS" name a
// line; any other text (empty, "LP1", "dtr") keys nothing.
enum class KeyLine { None, DTR, RTS };
KeyLine keyLineFromText(std::string_view text);

// What the keyer needs of the serial port: set (true) or clear (false) a control line. Neither
// call reports a failure.
class LineSwitch {
public:
    virtual ~LineSwitch() = default;
    virtual void setDTR(bool level) = 0;
    virtual void setRTS(bool level) = 0;
};

// Puts `line` at the key-up level (set); nothing for KeyLine::None.
void keyUp(KeyLine line, LineSwitch& port);

// Sets (true) or clears (false) `line`; nothing for KeyLine::None.
void setLine(KeyLine line, LineSwitch& port, bool level);

template <class WaitOneUnit, class StopNow>
void keyElements(std::string_view elements, KeyLine line, LineSwitch& port,
                 WaitOneUnit&& waitOneUnit, StopNow&& stopNow);

// Walks one element string: for each symbol, key down ("1": clear the line) or key up (every
// other symbol: set the line) - one line call per symbol, also when the level does not change -
// then wait one unit. Stops after the end mark "x". The line rests at key up afterwards. The
// wait is a template argument, called directly rather than through a std::function.
template <class WaitOneUnit>
void keyElements(std::string_view elements, KeyLine line, LineSwitch& port,
                 WaitOneUnit&& waitOneUnit) {
    keyElements(elements, line, port, waitOneUnit, [] { return false; });
}

// The same walk, asking `stopNow()` before each symbol: once it answers true the line goes to key
// up at once and the rest of the character is dropped, so that an abort or an end request takes
// effect within one element. The question is asked between two waits, not inside one, so it
// changes no element's length.
template <class WaitOneUnit, class StopNow>
void keyElements(std::string_view elements, KeyLine line, LineSwitch& port,
                 WaitOneUnit&& waitOneUnit, StopNow&& stopNow) {
    for (char symbol : elements) {
        if (stopNow()) {
            keyUp(line, port);
            return;
        }
        // Key down is the line cleared; key up (and the end mark) is the line set.
        setLine(line, port, symbol != '1');
        waitOneUnit();
        if (symbol == 'x')
            break;
    }
}

} // namespace keyer
