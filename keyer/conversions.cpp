/*
 * Converts between text and numbers. Integers are read digit by digit in 64 bits: tryStrToInt
 * reports failure by its result, and strToInt turns that into a ConvertError. The floating-point
 * reader and divide() throw the same type, while truncToInt does not fail but clamps.
 */
#include "keyer/conversions.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace keyer {

bool tryStrToInt(const std::string& text, std::int32_t& value) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return false;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        // One past the maximum passes here because the sign is applied later: 2147483648 is valid
        // only as -2147483648. Leaving at once also keeps v from overflowing on a long run of
        // digits.
        if (v > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return false;
    // Written only on success; a failed call leaves the caller's value unchanged.
    value = static_cast<std::int32_t>(v);
    return true;
}

std::int32_t strToInt(const std::string& text) {
    std::int32_t v = 0;
    if (!tryStrToInt(text, v))
        throw ConvertError("''" + text + "'' is not a valid integer value");
    return v;
}

double strToFloat(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    if (first != std::string::npos) {
        const std::string t = text.substr(first, last - first + 1);
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(t.c_str(), &end);
        const bool plain = t.find_first_of("xXnNiI") == std::string::npos; // no hex, nan, inf
        // strtod must use up the whole trimmed text, so "12a" fails; errno rejects results out of
        // range, such as 1e999.
        if (plain && end == t.c_str() + t.size() && errno == 0)
            return v;
    }
    throw ConvertError("''" + text + "'' is not a valid floating point value");
}

std::string floatToStr(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return buf;
}

double divide(double dividend, double divisor) {
    if (divisor == 0.0)
        throw ConvertError("Floating point division by zero");
    return dividend / divisor;
}

// NaN compares false with both limits and would reach the cast, so it is caught first.
std::int32_t truncToInt(double value) {
    if (std::isnan(value))
        return 0;
    const double t = std::trunc(value);
    // The limits are tested before the cast because casting an out-of-range double to an integer
    // is undefined.
    if (t <= std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    if (t >= std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(t);
}

} // namespace keyer
