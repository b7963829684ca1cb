#include "keyer/character_keyer.h"

namespace keyer {
namespace {

void setLine(KeyLine line, LineSwitch& port, bool level) {
    switch (line) {
    case KeyLine::DTR:
        port.setDTR(level);
        break;
    case KeyLine::RTS:
        port.setRTS(level);
        break;
    case KeyLine::None:
        break;
    }
}

} // namespace

KeyLine keyLineFromText(std::string_view text) {
    if (text == "DTR")
        return KeyLine::DTR;
    if (text == "RTS")
        return KeyLine::RTS;
    return KeyLine::None;
}

void keyUp(KeyLine line, LineSwitch& port) {
    setLine(line, port, true);
}

void keyElements(std::string_view elements, KeyLine line, LineSwitch& port,
                 const std::function<void()>& waitOneUnit) {
    for (char symbol : elements) {
        // Key down is the line cleared; key up (and the end mark) is the line set.
        setLine(line, port, symbol != '1');
        waitOneUnit();
        if (symbol == 'x')
            break;
    }
}

} // namespace keyer
