// The end-to-end sidetone test's ears and eyes, on one clock:
//
//   sidetone_watch serve                      a PulseAudio daemon of its own with a null sink;
//                                             prints its address, runs until SIGTERM
//   sidetone_watch record SERVER DEVICE OUT   records the sink's monitor and polls DTR and RTS of
//                                             DEVICE every 0.2 ms until SIGTERM (at the best
//                                             priority granted; start it with setsid), then writes
//                                             "line <s> <DTR> <RTS>" and "tone <s> <s>" lines
//   sidetone_watch check OUT TEXT on|off [DRY] the text heard and keyed: with "on" the RTS line
//                                             keyed TEXT and every tone follows its element (onset,
//                                             length within 10 %); with "off" the line never
//                                             changed and the tones alone carry TEXT; DRY: the
//                                             times the program said its sound ran dry, whose
//                                             split tones are joined back
//   sidetone_watch now                        prints the steady clock (seconds)
//   sidetone_watch resumed OUT STOP RESUME    the program was stopped at STOP in a tone and
//                                             continued at RESUME: the tone ended at the stop
//                                             (within the stream's buffer), none after the resume
//
// Exit 77 from serve: no sound server could be started.

#include "tone_capture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_stop{false};
void onSignal(int) {
    g_stop = true;
}

void waitForSignal() {
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    while (!g_stop)
        ::usleep(20000);
}

int serve() {
    tonecapture::PulseServer server;
    std::string why;
    if (!server.start(why)) {
        std::printf("SKIP %s\n", why.c_str());
        std::fflush(stdout);
        return 77;
    }
    std::printf("%s\n", server.address().c_str());
    std::fflush(stdout);
    waitForSignal();
    return 0;
}

struct LineSample {
    double t;
    int dtr;
    int rts;
};

int record(const char* server, const char* device, const char* out) {
    // The line is polled ahead of other programs, as the program keys it: a poll that a parallel
    // build keeps waiting would see an element change late.
    tonecapture::raisePriority();
    const int fd = ::open(device, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return 77;
    tonecapture::MonitorRecorder recorder;
    std::string why;
    if (!recorder.start(server, tonecapture::PulseServer::monitor(), why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    // "recording" once the monitor's first samples have come: a caller waits for it before the
    // program sounds anything.
    for (int i = 0; i < 1000 && recorder.sampleCount() == 0 && !g_stop; ++i)
        ::usleep(10000);
    if (recorder.sampleCount() == 0) {
        std::fprintf(stderr, "no samples from the sound server's monitor\n");
        return 1;
    }
    std::printf("recording\n");
    std::fflush(stdout);
    std::vector<LineSample> line;
    int last = -1;
    while (!g_stop) {
        int bits = 0;
        if (::ioctl(fd, TIOCMGET, &bits) != 0)
            break;
        const int state = ((bits & TIOCM_DTR) ? 1 : 0) | ((bits & TIOCM_RTS) ? 2 : 0);
        if (state != last) {
            line.push_back({tonecapture::now(), state & 1, (state >> 1) & 1});
            last = state;
        }
        ::usleep(200);
    }
    recorder.stop();
    std::ofstream o(out);
    char buf[128];
    for (const LineSample& s : line) {
        std::snprintf(buf, sizeof buf, "line %.6f %d %d\n", s.t, s.dtr, s.rts);
        o << buf;
    }
    for (const tonecapture::Element& r : tonecapture::toneRuns(recorder)) {
        std::snprintf(buf, sizeof buf, "tone %.6f %.6f\n", r.down, r.up);
        o << buf;
    }
    std::snprintf(buf, sizeof buf, "samples %zu\n", recorder.samples().size());
    o << buf;
    return 0;
}

// The units of a text in the keyer's element table: a dot 1, a dash 3.
double unitFromRuns(const std::vector<tonecapture::Element>& runs) {
    // The shortest runs are dots: the median of the lower half.
    std::vector<double> lengths;
    for (const auto& r : runs)
        lengths.push_back(r.length());
    std::sort(lengths.begin(), lengths.end());
    lengths.resize((lengths.size() + 1) / 2);
    return tonecapture::median(lengths);
}

// A tone the sound server split because the program's stream ran dry: the tone stops, the gap
// lasts as long as the stall, and the rest of it follows, no sample lost. Such pieces (at most
// `dry`, the times the program said its stream ran dry) are joined back, in order, where the
// lengths of two neighbouring runs add up to the next keyed element's length within 10 %; the
// joined run starts with the first piece and is as long as both pieces. Without such a match
// the runs are left as they are, so a tone cut for any other reason still fails.
bool joinDropouts(const std::vector<tonecapture::Element>& keyed,
                  std::vector<tonecapture::Element>& tones, int dry) {
    const int extra = int(tones.size()) - int(keyed.size());
    if (extra <= 0 || extra > dry)
        return false;
    const auto near = [](double length, double want) {
        return std::abs(length - want) <= 0.10 * want;
    };
    // Depth-first over (tone, element, joins left): few elements, at most a few joins.
    std::vector<tonecapture::Element> joined;
    std::function<bool(std::size_t, std::size_t, int)> walk = [&](std::size_t t, std::size_t e,
                                                                  int left) -> bool {
        if (e == keyed.size())
            return t == tones.size() && left == 0;
        if (t >= tones.size())
            return false;
        const double want = keyed[e].length();
        if (left > 0 && t + 1 < tones.size()) {
            const double both = tones[t].length() + tones[t + 1].length();
            if (near(both, want)) {
                joined.push_back({tones[t].down, tones[t].down + both});
                if (walk(t + 2, e + 1, left - 1))
                    return true;
                joined.pop_back();
            }
        }
        if (near(tones[t].length(), want) || left == 0) {
            joined.push_back(tones[t]);
            if (walk(t + 1, e + 1, left))
                return true;
            joined.pop_back();
        }
        return false;
    };
    if (!walk(0, 0, extra))
        return false;
    tones = joined;
    return true;
}

// Reads what `record` wrote.
void readRecording(const char* out, std::vector<LineSample>& line,
                   std::vector<tonecapture::Element>& tones) {
    std::ifstream in(out);
    std::string kind;
    while (in >> kind) {
        if (kind == "line") {
            LineSample s{};
            in >> s.t >> s.dtr >> s.rts;
            line.push_back(s);
        } else if (kind == "tone") {
            tonecapture::Element e{};
            in >> e.down >> e.up;
            tones.push_back(e);
        } else {
            std::string rest;
            std::getline(in, rest);
        }
    }
}

int check(const char* out, const std::string& text, bool transmitting, int dry) {
    std::vector<LineSample> line;
    std::vector<tonecapture::Element> tones;
    readRecording(out, line, tones);
    bool ok = true;
    const auto fail = [&ok](const std::string& why) {
        std::printf("FAIL %s\n", why.c_str());
        ok = false;
    };
    // Key-down intervals of RTS (key down is the line cleared).
    std::vector<tonecapture::Element> keyed;
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        if (line[i].rts == 0 && i > 0)
            keyed.push_back({line[i].t, line[i + 1].t});
    if (dry > 0)
        std::printf("the program's sound ran dry %d times\n", dry);
    if (transmitting && joinDropouts(keyed, tones, dry))
        std::printf("joined the pieces of tones split where the sound ran dry\n");
    const double toneUnit = unitFromRuns(tones);
    const std::string heard = tonecapture::decodeMorse(tones, toneUnit);
    std::printf("heard \"%s\" (%zu tones, unit %.1f ms)\n", heard.c_str(), tones.size(),
                toneUnit * 1000);
    if (heard != text)
        fail("the sidetone carried \"" + heard + "\", want \"" + text + "\"");
    if (transmitting) {
        const double lineUnit = unitFromRuns(keyed);
        const std::string onLine = tonecapture::decodeMorse(keyed, lineUnit);
        std::printf("line keyed \"%s\" (%zu elements, unit %.1f ms)\n", onLine.c_str(),
                    keyed.size(), lineUnit * 1000);
        if (onLine != text)
            fail("the line keyed \"" + onLine + "\", want \"" + text + "\"");
        const tonecapture::Comparison c = tonecapture::compare(keyed, tones);
        std::vector<double> onsetMs;
        for (double d : c.onsetDelays)
            onsetMs.push_back(d * 1000);
        std::printf("onset_median_ms %.1f ms\nonset_worst_ms %.1f ms\n",
                    tonecapture::median(onsetMs), tonecapture::worst(onsetMs));
        std::printf("length_error_median_pct %.1f %%\nlength_error_worst_pct %.1f %%\n",
                    tonecapture::median(c.lengthErrorsPct), tonecapture::worst(c.lengthErrorsPct));
        // The element furthest off, to tell a late line change from a tone cut short.
        std::size_t worst = 0;
        for (std::size_t i = 0; i < c.lengthErrorsPct.size(); ++i)
            if (c.lengthErrorsPct[i] > c.lengthErrorsPct[worst])
                worst = i;
        if (!c.pairs.empty()) {
            const auto& [e, t] = c.pairs[worst];
            std::printf("worst element %zu: line %.1f ms, tone %.1f ms, onset %.1f ms\n", worst + 1,
                        e.length() * 1000, t.length() * 1000, (t.down - e.down) * 1000);
        }
        if (c.matched != c.elements)
            fail(std::to_string(c.elements - c.matched) + " elements without their tone");
        if (tonecapture::worst(c.lengthErrorsPct) > 10.0)
            fail("an element's tone is more than 10 % off its length on the line");
    } else {
        if (line.size() > 1)
            fail("the line changed " + std::to_string(line.size() - 1) + " times");
        // Each tone against the nominal length of its element: 1 or 3 units.
        double worstPct = 0;
        for (const auto& t : tones) {
            const double nominal = t.length() > 2 * toneUnit ? 3 * toneUnit : toneUnit;
            worstPct = std::max(worstPct, std::abs(t.length() - nominal) / nominal * 100);
        }
        // Told, not checked: without a line there is nothing but the keyer's own units to hold
        // the tones against, and the keyer's elements vary with the load.
        std::printf("length_error_worst_pct %.1f %% (against 1 or 3 units)\n", worstPct);
    }
    return ok ? 0 : 1;
}

int resumed(const char* out, double stop, double resume) {
    std::vector<LineSample> line;
    std::vector<tonecapture::Element> tones;
    readRecording(out, line, tones);
    bool ok = true;
    const auto fail = [&ok](const std::string& why) {
        std::printf("FAIL %s\n", why.c_str());
        ok = false;
    };
    // RTS went down before the stop, and came up while the program was stopped (the guard).
    double down = -1, up = -1;
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i].rts == 0 && line[i].t < stop)
            down = line[i].t;
        if (line[i].rts == 1 && down >= 0 && up < 0 && line[i].t > down)
            up = line[i].t;
    }
    if (down < 0)
        fail("RTS was not keyed before the stop");
    else
        std::printf("key down %.0f ms before the stop; key up %.0f ms after it (resume after "
                    "%.0f ms)\n",
                    (stop - down) * 1000, (up - stop) * 1000, (resume - stop) * 1000);
    for (const auto& t : tones)
        std::printf("tone from %.1f ms to %.1f ms after the stop\n", (t.down - stop) * 1000,
                    (t.up - stop) * 1000);
    if (tones.empty())
        fail("no tone before the stop");
    for (const auto& t : tones) {
        if (t.up > stop + 0.1)
            fail("a tone sounds " + std::to_string(int((t.up - stop) * 1000)) +
                 " ms after the stop (the resume came at " +
                 std::to_string(int((resume - stop) * 1000)) + " ms)");
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "now") == 0) {
        std::printf("%.6f\n", tonecapture::now());
        return 0;
    }
    if (argc >= 5 && std::strcmp(argv[1], "resumed") == 0)
        return resumed(argv[2], std::atof(argv[3]), std::atof(argv[4]));
    if (argc >= 2 && std::strcmp(argv[1], "serve") == 0)
        return serve();
    if (argc >= 5 && std::strcmp(argv[1], "record") == 0)
        return record(argv[2], argv[3], argv[4]);
    if (argc >= 5 && std::strcmp(argv[1], "check") == 0)
        return check(argv[2], argv[3], std::strcmp(argv[4], "on") == 0,
                     argc >= 6 ? std::atoi(argv[5]) : 0);
    std::fprintf(stderr, "usage: sidetone_watch serve | record SERVER DEVICE OUT | check OUT "
                         "TEXT on|off [DRY] | now | resumed OUT STOP RESUME\n");
    return 2;
}
