#pragma once

#include <string_view>
#include <utility>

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

// Walks one element string: for each symbol, key down ("1") or key up (every other symbol) - one
// line call per symbol, also when the level does not change -
// then wait one unit. Stops after the end mark "x". The line rests at key up afterwards. The
// wait is a template argument, called directly rather than through a std::function.
// `atLastKeyUp` runs once, right after the line call that puts the key up for the last time in
// the character (the symbol after its last key down; the first symbol of a character that keys
// nothing down) and before that symbol's unit.
// `stopNow()` is asked before each symbol: once it answers true the line goes to key up at once
// and the rest of the character is dropped (`atLastKeyUp` is then not run), so that an abort or
// an end request takes effect within one element. It is asked between two waits, not inside one,
// so it changes no element's length.
template <class WaitOneUnit, class AtLastKeyUp, class StopNow>
void keyElements(std::string_view elements, KeyLine line, LineSwitch& port,
                 WaitOneUnit&& waitOneUnit, AtLastKeyUp&& atLastKeyUp, StopNow&& stopNow) {
    const std::string_view walked = elements.substr(0, elements.find('x'));
    const std::size_t lastDown = walked.rfind('1');
    const std::size_t lastUp = lastDown == std::string_view::npos ? 0 : lastDown + 1;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (stopNow()) {
            keyUp(line, port);
            return;
        }
        const char symbol = elements[i];
        // "1" is key down; "0" and the end mark are key up.
        if (symbol == '1')
            keyDown(line, port);
        else
            keyUp(line, port);
        if (i == lastUp)
            atLastKeyUp();
        waitOneUnit();
        if (symbol == 'x')
            break;
    }
}

template <class WaitOneUnit, class AtLastKeyUp>
void keyElements(std::string_view elements, KeyLine line, LineSwitch& port,
                 WaitOneUnit&& waitOneUnit, AtLastKeyUp&& atLastKeyUp) {
    keyElements(elements, line, port, std::forward<WaitOneUnit>(waitOneUnit),
                std::forward<AtLastKeyUp>(atLastKeyUp), [] { return false; });
}

template <class WaitOneUnit>
void keyElements(std::string_view elements, KeyLine line, LineSwitch& port,
                 WaitOneUnit&& waitOneUnit) {
    keyElements(elements, line, port, std::forward<WaitOneUnit>(waitOneUnit), [] {});
}

} // namespace keyer
