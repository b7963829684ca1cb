/*
 * Turns the line's level, one unit per call, into text. Units down are only counted; the first
 * unit up makes the count a dot or dash, and later ones end the character, looked up in a reversed
 * element table, and then the word. A flush completes what the end of a send cut short.
 */
#include "keyer/paddle_decoder.h"

#include "keyer/element_table.h"

#include <map>

namespace keyer {

namespace {

// The element table read backwards: element string → character. Only codes with a row of their
// own (those that key something other than the space pattern); for a letter, its upper case.
const std::map<std::string, char>& reverseTable() {
    static const std::map<std::string, char> table = [] {
        std::map<std::string, char> t;
        for (int code = 0; code < 256; ++code) {
            const std::string_view e = elementString(static_cast<unsigned char>(code));
            // Codes rise and emplace keeps the first entry for a pattern, so 'A' (65) wins over
            // 'a' (97).
            if (e != kSpacePattern)
                t.emplace(std::string(e), static_cast<char>(code));
        }
        return t;
    }();
    return table;
}

} // namespace

char characterOfMorse(const std::string& morse) {
    if (morse.empty())
        return kUnknownCharacter;
    const auto& table = reverseTable();
    const auto it = table.find(elementStringOf(morse));
    return it == table.end() ? kUnknownCharacter : it->second;
}

std::string PaddleDecoder::unit(bool keyDown) {
    if (keyDown) {
        if (m_up > 0)
            m_up = 0;
        ++m_down;
        return {};
    }
    if (m_down > 0) {
        m_pattern += m_down >= 2 ? '-' : '.';
        m_down = 0;
    }
    ++m_up;
    // Testing for equality makes a gap count once: after three units down, the second unit up
    // returns "T", the fifth a space, further ones nothing.
    if (m_up == kCharacterGapUnits && !m_pattern.empty()) {
        m_spaceDue = true;
        return finishCharacter();
    }
    if (m_up == kWordGapUnits && m_spaceDue) {
        m_spaceDue = false;
        return " ";
    }
    return {};
}

std::string PaddleDecoder::flush() {
    if (m_down > 0) {
        m_pattern += m_down >= 2 ? '-' : '.';
        m_down = 0;
    }
    m_up = 0;
    m_spaceDue = false;
    return m_pattern.empty() ? std::string() : finishCharacter();
}

std::string PaddleDecoder::finishCharacter() {
    const char c = characterOfMorse(m_pattern);
    m_pattern.clear();
    return std::string(1, c);
}

} // namespace keyer
