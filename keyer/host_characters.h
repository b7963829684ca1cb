#pragma once

#include <string_view>

namespace keyer {

// What a host's text keys: text that a logger sends over the network is keyed as the Linux
// keying daemon keys it. That is the element table, and beyond it the signs and prosign forms of
// the daemon's Morse library that the table has no row for:
//
//   "  .-..-.    $  ...-..-   '  .----.    (  -.--.  (KN)   )  -.--.-   *  .-.-.  (AR)
//   :  ---...    ;  -.-.-.    =  -...-  (BT)  @  .--.-.    _  ..--.-
//   <  ...-.- (SK)   >  -...-.- (BK)   !  ...-.  (SN)   &  .-... (AS)
//
// "*" keys AR, as the daemon turns it into the plus sign; "+" and "-" themselves step the speed
// in a host's text (netTextStep), so they are never keyed from it. The operator's keyboard keeps
// the element table alone: a typed "=" keys the space pattern.

// Whether `code` keys something in a host's text: a row of the element table (the space
// included) or one of the characters above. Control bytes, bytes from 128 up and the other
// signs ("#", "%", "[", ...) key nothing there, as the daemon keys nothing for them.
bool keyedInHostText(unsigned char code);

// The element string of `code` in a host's text; the space pattern for a code that
// keyedInHostText() refuses (the caller skips those).
std::string_view hostElementString(unsigned char code);

} // namespace keyer
