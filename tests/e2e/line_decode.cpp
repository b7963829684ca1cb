// Reads back what a keying line keyed from a line watcher's log ("<seconds> <DTR> <RTS> <HUPCL>"
// a line, see line_probe.cpp) and prints three lines: the text, its dots and dashes, and
// "<unit in ms> <key-downs> <1 if complete, else 0>".
//
//   line_decode LOG COLUMN DOWN [FROM [TO]] [--end SECONDS] [--wpm WPM] [--blip MS]
//
// COLUMN is 2 (DTR) or 3 (RTS), DOWN the level (0 or 1) of key down. FROM and TO are log line
// numbers (1 the first): the level at FROM is where the trace starts, TO its last line (0, the
// default, for the log's end). --end: the time on the log's time line when the log was read, so
// that a character still under way is told; --wpm: the speed expected, to start the unit from;
// --blip: levels held less than MS milliseconds are left out (a port's open may blip a line).

#include "line_trace.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    double end = -1;
    double unitHint = 0;
    double blip = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--end" && i + 1 < argc)
            end = std::atof(argv[++i]);
        else if (a == "--blip" && i + 1 < argc)
            blip = std::atof(argv[++i]) / 1000;
        else if (a == "--wpm" && i + 1 < argc)
            unitHint = e2e::unitOfWpm(std::atof(argv[++i]));
        else
            positional.push_back(a);
    }
    if (positional.size() < 3) {
        std::fprintf(stderr,
                     "usage: line_decode LOG COLUMN DOWN [FROM [TO]] [--end S] [--wpm W]\n");
        return 2;
    }
    std::ifstream log(positional[0]);
    if (!log) {
        std::fprintf(stderr, "line_decode: cannot read %s\n", positional[0].c_str());
        return 2;
    }
    const int column = std::atoi(positional[1].c_str());
    const std::string down = positional[2];
    const long from = positional.size() > 3 ? std::atol(positional[3].c_str()) : 1;
    const long to = positional.size() > 4 ? std::atol(positional[4].c_str()) : 0;
    if (column < 2 || column > 4) {
        std::fprintf(stderr, "line_decode: column %d is not a line\n", column);
        return 2;
    }
    std::vector<e2e::LevelChange> changes;
    std::string line;
    for (long n = 1; std::getline(log, line); ++n) {
        if (n < std::max(from, 1L))
            continue;
        if (to > 0 && n > to)
            break;
        std::istringstream fields(line);
        double seconds = 0;
        std::string f[3];
        if (!(fields >> seconds >> f[0] >> f[1] >> f[2]))
            break; // a line the watcher is still writing
        changes.push_back({seconds, f[column - 2] == down});
    }
    if (blip > 0)
        changes = e2e::withoutBlips(changes, blip);
    const e2e::KeyedText keyed = e2e::decodeTrace(changes, end, unitHint);
    std::printf("%s\n%s\n%.2f %d %d\n", keyed.text.c_str(), keyed.morse.c_str(),
                keyed.unitSeconds * 1000, keyed.keyDowns, keyed.complete ? 1 : 0);
    return 0;
}
