#pragma once

#include <string>
#include <string_view>

namespace keyer {

// Keying pattern of one character: "1" key down for a unit, "0" key up for a unit, "x" key up
// for a unit and the character is complete.
inline constexpr std::string_view kSpacePattern = "0000000x";

// The element string of an 8-bit character code. Codes without a row of their own (control
// codes, lower-case letters, most signs, everything from 128 up) give the space pattern.
std::string_view elementString(unsigned char code);

// The element string of a Morse code written in dots and dashes ("-...-"), built by the table's
// rule: a dot is "1", a dash "111", one "0" between elements, "000" after the last, the end mark.
std::string elementStringOf(std::string_view morse);

} // namespace keyer
