/*
 * Expands dot-and-dash codes into key-down/key-up strings and serves them by character code. The
 * first lookup builds a 256-entry table by running elementStringOf over the rows; later lookups
 * only index it, so the views handed out point into storage that lasts until program exit.
 */
#include "keyer/element_table.h"

#include <array>
#include <string>

namespace keyer {
namespace {

struct Row {
    char character;
    const char* morse; // dots and dashes
};

// International Morse code, except "-", which keys the double hyphen (-...-).
constexpr Row kRows[] = {
    {',', "--..--"}, {'-', "-...-"}, {'.', ".-.-.-"}, {'/', "-..-."}, {'0', "-----"},
    {'1', ".----"},  {'2', "..---"}, {'3', "...--"},  {'4', "....-"}, {'5', "....."},
    {'6', "-...."},  {'7', "--..."}, {'8', "---.."},  {'9', "----."}, {'?', "..--.."},
    {'A', ".-"},     {'B', "-..."},  {'C', "-.-."},   {'D', "-.."},   {'E', "."},
    {'F', "..-."},   {'G', "--."},   {'H', "...."},   {'I', ".."},    {'J', ".---"},
    {'K', "-.-"},    {'L', ".-.."},  {'M', "--"},     {'N', "-."},    {'O', "---"},
    {'P', ".--."},   {'Q', "--.-"},  {'R', ".-."},    {'S', "..."},   {'T', "-"},
    {'U', "..-"},    {'V', "...-"},  {'W', ".--"},    {'X', "-..-"},  {'Y', "-.--"},
    {'Z', "--.."},
};

const std::array<std::string, 256>& table() {
    static const std::array<std::string, 256> t = [] {
        std::array<std::string, 256> a;
        // Filled before the rows are written, so a code without a row, the blank included, keeps
        // the space pattern.
        a.fill(std::string(kSpacePattern));
        for (const Row& r : kRows)
            a[static_cast<unsigned char>(r.character)] = elementStringOf(r.morse);
        return a;
    }();
    return t;
}

} // namespace

// For example ".-" gives "10111000x"; an empty code gives just "000x". Any sign other than a dot
// counts as a dash.
std::string elementStringOf(std::string_view morse) {
    std::string out;
    for (std::size_t i = 0; i < morse.size(); ++i) {
        if (i > 0)
            out += '0';
        out += (morse[i] == '.') ? "1" : "111";
    }
    out += "000x";
    return out;
}

std::string_view elementString(unsigned char code) {
    return table()[code];
}

} // namespace keyer
