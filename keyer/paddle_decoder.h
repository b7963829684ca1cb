#pragma once

#include <string>

namespace keyer {

// Written for an element pattern that no character of the element table keys.
inline constexpr char kUnknownCharacter = '*';

// Reads back what the paddle keyed, from the line's own level unit by unit (the keyer knows
// each element's length exactly, so nothing is guessed about the speed): a key-down of one unit
// is a dot, of two or more a dash (a straight key's or a bug's dash is as long as it was held);
// a key-up of two units or more ends the character (the keyer keeps one unit up between two
// elements), of five or more the word, which is written as one space. A character is the row of
// the element table with that pattern (upper case), or kUnknownCharacter.
//
//     PaddleDecoder decoder;
//     text += decoder.unit(step.keyDown);   // once per unit of the paddle's send
//     text += decoder.flush();              // when the send ends
class PaddleDecoder {
public:
    static constexpr int kCharacterGapUnits = 2;
    static constexpr int kWordGapUnits = 5;

    // The text completed by this unit: empty, one character, or a space.
    std::string unit(bool keyDown);
    // The character under way, if any, as complete (no space after it).
    std::string flush();

private:
    std::string finishCharacter();

    std::string m_pattern; // dots and dashes of the character under way
    int m_down = 0;        // units of the key-down under way
    int m_up = 0;          // units of the key-up under way
    bool m_spaceDue = false;
};

// The character whose element string is that of `morse` ("-.-."), or kUnknownCharacter.
char characterOfMorse(const std::string& morse);

} // namespace keyer
