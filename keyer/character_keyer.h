#pragma once

#include <string_view>

namespace keyer {

// The serial control line that keys the transmitter. Only the exact texts "DTR" and "RTS" name a
// line; any other text (empty, "LP1", "dtr") keys nothing.
enum class KeyLine { None, DTR, RTS };
KeyLine keyLineFromText(std::string_view text);

// What the keyer needs of the serial port: put a control line at key down or key up. Which level
// of the line that is (set or cleared) is the port's business, not the keyer's. The call reports
// no failure.
class LineSwitch {
public:
    virtual ~LineSwitch() = default;
    virtual void setKey(KeyLine line, bool down) = 0;
};

// Puts `line` at key up; nothing for KeyLine::None.
void keyUp(KeyLine line, LineSwitch& port);

// Puts `line` at key down; nothing for KeyLine::None.
void keyDown(KeyLine line, LineSwitch& port);

template <class WaitOneUnit, class StopNow>
void keyElements(std::string_view elements, KeyLine line, LineSwitch& port,
                 WaitOneUnit&& waitOneUnit, StopNow&& stopNow);

// Walks one element string: for each symbol, key down ("1") or key up (every other symbol) - one
// line call per symbol, also when the level does not change -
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
        // "1" is key down; "0" and the end mark are key up.
        if (symbol == '1')
            keyDown(line, port);
        else
            keyUp(line, port);
        waitOneUnit();
        if (symbol == 'x')
            break;
    }
}

} // namespace keyer
