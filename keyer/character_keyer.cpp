/*
 * Turns a line name into a KeyLine and passes key changes on to the port, which is not called for
 * KeyLine::None.
 */
#include "keyer/character_keyer.h"

namespace keyer {

void keyDown(KeyLine line, LineSwitch& port) {
    if (line != KeyLine::None)
        port.setKey(line, true);
}

KeyLine keyLineFromText(std::string_view text) {
    if (text == "DTR")
        return KeyLine::DTR;
    if (text == "RTS")
        return KeyLine::RTS;
    return KeyLine::None;
}

void keyUp(KeyLine line, LineSwitch& port) {
    if (line != KeyLine::None)
        port.setKey(line, false);
}

} // namespace keyer
