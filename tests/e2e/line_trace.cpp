#include "line_trace.h"

#include "keyer/element_table.h"

#include <algorithm>
#include <map>

namespace e2e {
namespace {

// Dots and dashes of every character the keyer keys, from its element strings.
const std::map<std::string, char>& characterOfMorse() {
    static const std::map<std::string, char> m = [] {
        std::map<std::string, char> out;
        for (int code = 0; code < 256; ++code) {
            const std::string_view elements =
                keyer::elementString(static_cast<unsigned char>(code));
            if (elements == keyer::kSpacePattern)
                continue;
            std::string morse;
            std::size_t run = 0;
            for (char c : elements) {
                if (c == '1') {
                    ++run;
                    continue;
                }
                if (run > 0)
                    morse += run == 1 ? '.' : '-';
                run = 0;
            }
            out.emplace(morse, static_cast<char>(code));
        }
        return out;
    }();
    return m;
}

char characterOf(const std::string& morse) {
    const auto& m = characterOfMorse();
    const auto it = m.find(morse);
    return it == m.end() ? '*' : it->second;
}

// Units of a mark (1 or 3) and of a gap (1, 3, or 7 for a word space) at UNIT.
int markUnits(double d, double unit) {
    return d / unit < 2 ? 1 : 3;
}
int gapUnits(double d, double unit) {
    const double r = d / unit;
    return r < 2 ? 1 : (r < 5 ? 3 : 7);
}

struct Span {
    double start = 0;
    double length = 0;
};

} // namespace

std::vector<LevelChange> withoutBlips(const std::vector<LevelChange>& changes, double seconds) {
    // Only the changes of level, then every level held less than SECONDS dropped with the
    // change that ends it, so that the level before it goes on.
    std::vector<LevelChange> out;
    for (const LevelChange& c : changes) {
        if (!out.empty() && out.back().down == c.down)
            continue;
        if (out.size() >= 2 && c.seconds - out.back().seconds < seconds) {
            out.pop_back(); // the blip's start; its end, C, is dropped too
            continue;
        }
        out.push_back(c);
    }
    return out;
}

KeyedText decodeTrace(const std::vector<LevelChange>& changes, double end, double unitHint) {
    KeyedText out;
    // Marks: key down to key up; a key-down still held at the end has no length yet.
    std::vector<Span> marks;
    bool down = false;
    bool started = false;
    double downAt = 0;
    bool held = false;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const LevelChange& c = changes[i];
        if (i == 0) {
            down = c.down; // the level already there: a key-down of unknown start is left out
            continue;
        }
        if (c.down == down)
            continue;
        down = c.down;
        if (down) {
            started = true;
            downAt = c.seconds;
            ++out.keyDowns;
        } else if (started) {
            marks.push_back({downAt, c.seconds - downAt});
        }
    }
    held = started && down;
    if (held)
        out.complete = false;
    if (marks.empty()) {
        out.complete = !held;
        return out;
    }
    std::vector<double> gaps; // gaps[i]: from the end of mark i to the start of mark i + 1
    for (std::size_t i = 0; i + 1 < marks.size(); ++i)
        gaps.push_back(marks[i + 1].start - (marks[i].start + marks[i].length));
    if (held)
        gaps.push_back(downAt - (marks.back().start + marks.back().length));

    // The unit: from the shortest element (or the hint), refined by averaging every element and
    // gap over the units it was read as; holds and long pauses, far from any whole number of
    // units, are left out of the average.
    double unit = unitHint;
    if (unit <= 0) {
        unit = marks.front().length;
        for (const Span& m : marks)
            unit = std::min(unit, m.length);
        for (double g : gaps)
            if (g > 0)
                unit = std::min(unit, g);
    }
    for (int round = 0; round < 8 && unit > 0; ++round) {
        double seconds = 0;
        double units = 0;
        auto take = [&](double d, int n) {
            const double r = d / (n * unit);
            if (r >= 0.5 && r <= 1.6) {
                seconds += d;
                units += n;
            }
        };
        for (const Span& m : marks)
            take(m.length, markUnits(m.length, unit));
        for (double g : gaps) {
            const int n = gapUnits(g, unit);
            if (n < 7)
                take(g, n);
        }
        if (units == 0)
            break;
        unit = seconds / units;
    }
    out.unitSeconds = unit;

    std::string character;
    auto endCharacter = [&] {
        out.text += characterOf(character);
        out.morse += character;
        character.clear();
    };
    for (std::size_t i = 0; i < marks.size(); ++i) {
        character += markUnits(marks[i].length, unit) == 1 ? '.' : '-';
        if (i >= gaps.size())
            break; // the last mark: what follows it is the end of the trace
        const int n = gapUnits(gaps[i], unit);
        if (n == 1)
            continue;
        endCharacter();
        out.morse += n == 7 ? " / " : " ";
        if (n == 7)
            out.text += ' ';
    }
    if (held) {
        // The key is still down: the elements of the character under way so far, if any.
        if (!character.empty())
            endCharacter();
        return out;
    }
    const Span& last = marks.back();
    if (end >= 0 && end - (last.start + last.length) < 2 * unit)
        out.complete = false;
    endCharacter();
    return out;
}

} // namespace e2e
