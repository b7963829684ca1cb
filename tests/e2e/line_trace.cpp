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

struct Elements {
    const std::vector<Span>& marks;
    const std::vector<double>& gaps; // gaps[i] follows marks[i]
};

// Marks BEGIN..END of one speed, read at UNIT seconds.
struct Send {
    std::size_t begin = 0;
    std::size_t end = 0;
    double unit = 0;
};

// Whether D, read as N units of UNIT, is near enough to N units.
bool fits(double d, int n, double unit) {
    const double r = d / (n * unit);
    return r >= 0.6 && r <= 1.5;
}

// The unit of marks BEGIN..END and the gaps between them, from UNIT, refined by averaging every
// element and gap over the units it is read as; holds and pauses, far from any whole number of
// units, are left out of the average.
double refineUnit(const Elements& e, std::size_t begin, std::size_t end, double unit) {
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
        for (std::size_t i = begin; i < end; ++i) {
            take(e.marks[i].length, markUnits(e.marks[i].length, unit));
            if (i + 1 < end) {
                const int n = gapUnits(e.gaps[i], unit);
                if (n < 7)
                    take(e.gaps[i], n);
            }
        }
        if (units == 0)
            break;
        unit = seconds / units;
    }
    return unit;
}

int misfits(const Elements& e, std::size_t begin, std::size_t end, double unit);

// The unit of marks BEGIN..END: refined from the shortest element, or from HINT where that fits
// the elements as well (a single mark, or dashes alone, tell no unit of their own).
double estimateUnit(const Elements& e, std::size_t begin, std::size_t end, double hint) {
    double shortest = e.marks[begin].length;
    for (std::size_t i = begin; i < end; ++i) {
        shortest = std::min(shortest, e.marks[i].length);
        if (i + 1 < end && e.gaps[i] > 0)
            shortest = std::min(shortest, e.gaps[i]);
    }
    const double fromShortest = refineUnit(e, begin, end, shortest);
    if (hint <= 0)
        return fromShortest;
    const double fromHint = refineUnit(e, begin, end, hint);
    return misfits(e, begin, end, fromHint) <= misfits(e, begin, end, fromShortest) ? fromHint
                                                                                    : fromShortest;
}

// Elements of marks BEGIN..END that are no whole number of units at UNIT (a word space or a
// longer pause counts as fitting).
int misfits(const Elements& e, std::size_t begin, std::size_t end, double unit) {
    int n = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (!fits(e.marks[i].length, markUnits(e.marks[i].length, unit), unit))
            ++n;
        if (i + 1 < end) {
            const int units = gapUnits(e.gaps[i], unit);
            if (units < 7 && !fits(e.gaps[i], units, unit))
                ++n;
        }
    }
    return n;
}

// Marks BEGIN..END as sends: one, unless splitting them at a pause (a gap of at least a word
// space at the faster speed) into two, each with its own unit, fits the elements better.
void splitIntoSends(const Elements& e, std::size_t begin, std::size_t end, double unit,
                    std::vector<Send>& out) {
    const int whole = misfits(e, begin, end, unit);
    std::size_t best = 0;
    int bestMisfits = whole;
    if (whole > 0) {
        for (std::size_t i = begin; i + 1 < end; ++i) {
            if (gapUnits(e.gaps[i], unit) < 7)
                continue;
            const std::size_t cut = i + 1;
            const int m = misfits(e, begin, cut, estimateUnit(e, begin, cut, 0)) +
                          misfits(e, cut, end, estimateUnit(e, cut, end, 0));
            if (m < bestMisfits) {
                bestMisfits = m;
                best = cut;
            }
        }
    }
    if (best == 0) {
        out.push_back({begin, end, unit});
        return;
    }
    splitIntoSends(e, begin, best, estimateUnit(e, begin, best, 0), out);
    splitIntoSends(e, best, end, estimateUnit(e, best, end, 0), out);
}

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

    // The trace in sends of one speed each (a calibration keys its two runs at different
    // speeds), every send read with its own unit.
    const Elements all{marks, gaps};
    std::vector<Send> sends;
    splitIntoSends(all, 0, marks.size(), estimateUnit(all, 0, marks.size(), unitHint), sends);
    std::string character;
    auto endCharacter = [&] {
        out.text += characterOf(character);
        out.morse += character;
        character.clear();
    };
    for (std::size_t k = 0; k < sends.size(); ++k) {
        const Send& send = sends[k];
        if (k > 0) {
            out.text += ' ';
            out.morse += " / ";
        }
        for (std::size_t i = send.begin; i < send.end; ++i) {
            character += markUnits(marks[i].length, send.unit) == 1 ? '.' : '-';
            if (i + 1 == send.end)
                break; // what follows the send's last mark: the next send, or the trace's end
            const int n = gapUnits(gaps[i], send.unit);
            if (n == 1)
                continue;
            endCharacter();
            out.morse += n == 7 ? " / " : " ";
            if (n == 7)
                out.text += ' ';
        }
        if (k + 1 < sends.size())
            endCharacter();
    }
    const double unit = sends.back().unit;
    out.unitSeconds = unit;
    if (held) {
        // The key is still down: a character under way, whose elements so far end the text (or
        // a new one, where the key went down after a character space).
        const int n = gapUnits(gaps.back(), unit);
        endCharacter();
        if (n == 7) {
            out.text += ' ';
            out.morse += " / ";
        } else if (n == 3) {
            out.morse += ' ';
        }
        return out;
    }
    const Span& last = marks.back();
    if (end >= 0 && end - (last.start + last.length) < 2 * unit)
        out.complete = false;
    endCharacter();
    return out;
}

} // namespace e2e
