#include "keyer/clock_text.h"

#include "keyer/conversions.h"

#include <cstdlib>
#include <vector>

namespace keyer {
namespace {

// Hour of a stamp from its one- or two-digit hour field; 0 when neither form fits.
std::int32_t hourFigure(const std::string& t) {
    if (t.size() >= 2 && t[1] == ':')
        return strToInt(t.substr(0, 1));
    if (t.size() >= 3 && t[2] == ':')
        return strToInt(t.substr(0, 2));
    return 0;
}

} // namespace

std::int32_t Time_To_Seconds(const std::string& text, bool rollover) {
    std::vector<std::size_t> colons; // 0-based positions, at most three noted
    for (std::size_t i = 0; i < text.size() && colons.size() < 3; ++i)
        if (text[i] == ':')
            colons.push_back(i);
    // A missing separator leaves its field empty, which fails the conversion.
    const std::string hourText = colons.empty() ? std::string() : text.substr(0, colons[0]);
    std::int32_t h = strToInt(hourText);
    if (h == 0 && rollover)
        h = 24;
    const std::string minuteText =
        colons.size() < 2 ? std::string() : text.substr(colons[0] + 1, colons[1] - colons[0] - 1);
    const std::int32_t m = strToInt(minuteText);
    // Without a second separator the seconds field is empty too; the minutes conversion above
    // has already failed then, but the position is not read without the separator.
    const std::string secondText = colons.size() < 2 ? std::string() : text.substr(colons[1] + 1);
    const std::int32_t s = strToInt(secondText);
    return h * 3600 + m * 60 + s;
}

std::int32_t Time_Diff_Seconds(const std::string& start, const std::string& end) {
    const std::int32_t a = Time_To_Seconds(start, false);
    const bool rollover = hourFigure(end) != 0 || hourFigure(start) != 0;
    const std::int32_t b = Time_To_Seconds(end, rollover);
    return std::abs(b - a);
}

std::int32_t testRunSeconds(const std::string& start, const std::string& end) {
    constexpr std::int32_t kSixHours = 6 * 3600;
    constexpr std::int32_t kTwelveHours = 12 * 3600;
    const std::int32_t d = Time_Diff_Seconds(start, end);
    return d > kSixHours ? std::abs(kTwelveHours - d) : d;
}

std::string clockStamp(const std::string& text) {
    // Cut after the 8th character: a UTF-8 character starts at every byte that is not a
    // continuation byte (10xxxxxx).
    std::size_t cut = 0;
    int characters = 0;
    while (cut < text.size()) {
        if ((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80 && characters++ == 8)
            break;
        ++cut;
    }
    const std::string first = text.substr(0, cut);
    const std::size_t b = first.find_first_not_of(' ');
    if (b == std::string::npos)
        return std::string();
    const std::size_t e = first.find_last_not_of(' ');
    return first.substr(b, e - b + 1);
}

} // namespace keyer
