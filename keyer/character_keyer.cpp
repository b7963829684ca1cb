#include "keyer/character_keyer.h"

namespace keyer {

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

} // namespace keyer
