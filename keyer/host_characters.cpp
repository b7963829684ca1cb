#include "keyer/host_characters.h"

#include "keyer/element_table.h"

#include <array>
#include <optional>
#include <string>

namespace keyer {
namespace {

struct Row {
    char character;
    const char* morse; // dots and dashes
};

// The characters the daemon's Morse library (unixcw's libcw) keys that the element table lacks.
constexpr Row kHostRows[] = {
    {'"', ".-..-."}, {'$', "...-..-"}, {'\'', ".----."}, {'(', "-.--."}, {')', "-.--.-"},
    {'*', ".-.-."},  {':', "---..."},  {';', "-.-.-."},  {'=', "-...-"}, {'@', ".--.-."},
    {'_', "..--.-"}, {'<', "...-.-"},  {'>', "-...-.-"}, {'!', "...-."}, {'&', ".-..."},
};

// A code without a string keys nothing in a host's text.
const std::array<std::optional<std::string>, 256>& table() {
    static const std::array<std::optional<std::string>, 256> t = [] {
        std::array<std::optional<std::string>, 256> a;
        for (int code = 0; code < 256; ++code) {
            const std::string_view row = elementString(static_cast<unsigned char>(code));
            if (code == ' ' || row != kSpacePattern)
                a[static_cast<std::size_t>(code)] = std::string(row);
        }
        for (const Row& r : kHostRows)
            a[static_cast<unsigned char>(r.character)] = elementStringOf(r.morse);
        return a;
    }();
    return t;
}

} // namespace

bool keyedInHostText(unsigned char code) {
    return table()[code].has_value();
}

std::string_view hostElementString(unsigned char code) {
    const std::optional<std::string>& row = table()[code];
    return row ? std::string_view(*row) : kSpacePattern;
}

} // namespace keyer
