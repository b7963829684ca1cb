// How closely the sidetone follows the key: a PulseAudio daemon of the bench's own with a null
// sink, its monitor recorded, while the bench keys a text by calling the sound output at every
// key down and key up (at exact times of its own steady clock, as the line would be switched).
// Prints the tone's onset delay after each key-down and the error of each element's length.
//
// Usage: setsid -w bench_sidetone [words] [wpm] [--load N] [--library pulse|libcw]
//   (default: 5 words "PARIS", 20 wpm, no load, the program's own PulseAudio stream; "libcw": the
//   Linux Morse library's straight key, the fallback where no sound server runs)

#include "keyer/element_table.h"
#include "sidetone/libcw_tone.h"
#include "sidetone/pulse_tone.h"
#include "tone_capture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sidetone {

// How often the sound server ran dry since the open: a gap in the sound that the program's stream
// caused. The program only tells it at the close.
struct PulseToneUnderruns {
    static int of(const PulseTone& tone) {
        return tone.m_underruns.load(std::memory_order_relaxed);
    }
};

} // namespace sidetone

namespace {

void waitUntil(double t) {
    while (tonecapture::now() < t) {
    }
}

std::vector<int> startLoad(int n) {
    std::vector<int> pids;
    for (int i = 0; i < n; ++i) {
        const int pid = ::fork();
        if (pid == 0)
            for (;;)
                asm volatile("");
        pids.push_back(pid);
    }
    return pids;
}

} // namespace

int main(int argc, char** argv) {
    int words = 5;
    int wpm = 20;
    int load = 0;
    std::string library = "pulse";
    std::vector<std::string> plain;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--load") == 0 && i + 1 < argc)
            load = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--library") == 0 && i + 1 < argc)
            library = argv[++i];
        else
            plain.emplace_back(argv[i]);
    }
    if (!plain.empty())
        words = std::atoi(plain[0].c_str());
    if (plain.size() > 1)
        wpm = std::atoi(plain[1].c_str());

    // Keyed like the program keys: at the best priority granted, for its session too where it
    // runs in one of its own (setsid -w).
    tonecapture::raisePriority();
    tonecapture::PulseServer server;
    std::string why;
    if (!server.start(why)) {
        std::fprintf(stderr, "bench_sidetone: no sound server: %s\n", why.c_str());
        return 77;
    }
    ::setenv("PULSE_SERVER", server.address().c_str(), 1);
    std::unique_ptr<sidetone::ToneOutput> output;
    sidetone::PulseTone* pulse = nullptr;
    if (library == "pulse") {
        auto stream = std::make_unique<sidetone::PulseTone>();
        pulse = stream.get();
        output = std::move(stream);
    } else if (library == "libcw") {
        output = std::make_unique<sidetone::LibcwTone>();
    } else {
        std::fprintf(stderr, "bench_sidetone: no library \"%s\" (pulse, libcw)\n", library.c_str());
        return 2;
    }
    sidetone::ToneOutput& tone = *output;
    tone.setPitch(600);
    tone.setVolume(70);
    if (!tone.open()) {
        std::fprintf(stderr, "bench_sidetone: %s\n", tone.error());
        return 1;
    }
    tonecapture::MonitorRecorder recorder;
    if (!recorder.start(server.address(), tonecapture::PulseServer::monitor(), why)) {
        std::fprintf(stderr, "bench_sidetone: %s\n", why.c_str());
        return 1;
    }
    const std::vector<int> loaders = startLoad(load);
    // Let the recording and the generator settle.
    waitUntil(tonecapture::now() + 2.0);

    std::string text;
    for (int w = 0; w < words; ++w)
        text += "PARIS ";
    const double unit = 1.2 / wpm;
    std::vector<tonecapture::Element> keyed;
    double t = tonecapture::now();
    bool down = false;
    double downAt = 0;
    std::vector<double> callCost;
    for (char c : text) {
        for (char symbol : keyer::elementString(static_cast<unsigned char>(c))) {
            const bool wantDown = symbol == '1';
            waitUntil(t);
            if (wantDown != down) {
                const double before = tonecapture::now();
                if (wantDown) {
                    tone.on();
                    downAt = before;
                } else {
                    tone.off();
                    keyed.push_back({downAt, before});
                }
                callCost.push_back((tonecapture::now() - before) * 1000.0);
                down = wantDown;
            }
            t += unit;
        }
    }
    waitUntil(t + 0.5);
    recorder.stop();
    for (int pid : loaders) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    const std::vector<tonecapture::Element> runs = tonecapture::toneRuns(recorder);
    const tonecapture::Comparison c = tonecapture::compare(keyed, runs);
    std::vector<double> onsetMs;
    for (double d : c.onsetDelays)
        onsetMs.push_back(d * 1000.0);
    const std::string heard = tonecapture::decodeMorse(runs, unit);
    std::printf("library %s\n", library == "pulse" ? "pulse_stream" : "libcw_straight_key");
    std::printf("wpm %d wpm\n", wpm);
    std::printf("load %d processes\n", load);
    std::printf("unit_ms %.1f ms\n", unit * 1000.0);
    std::printf("elements %d count\n", c.elements);
    std::printf("matched %d count\n", c.matched);
    std::printf("extra_runs %d count\n", c.extraRuns);
    std::printf("text_heard_ok %d bool\n", heard == text.substr(0, text.size() - 1) ? 1 : 0);
    std::printf("onset_median_ms %.1f ms\n", tonecapture::median(onsetMs));
    std::printf("onset_worst_ms %.1f ms\n", tonecapture::worst(onsetMs));
    std::printf("length_error_median_pct %.1f %%\n", tonecapture::median(c.lengthErrorsPct));
    std::printf("length_error_worst_pct %.1f %%\n", tonecapture::worst(c.lengthErrorsPct));
    std::printf("call_worst_ms %.3f ms\n", tonecapture::worst(callCost));
    // The times the sound server ran dry: a gap the program's stream caused (not the recorder).
    if (pulse)
        std::printf("underruns %d count\n", sidetone::PulseToneUnderruns::of(*pulse));
    if (std::getenv("BENCH_SIDETONE_RUNS")) {
        const double t0 = keyed.empty() ? 0 : keyed.front().down;
        for (const auto& e : keyed)
            std::fprintf(stderr, "keyed %8.1f %6.1f\n", (e.down - t0) * 1000, e.length() * 1000);
        for (const auto& r : runs)
            std::fprintf(stderr, "tone  %8.1f %6.1f\n", (r.down - t0) * 1000, r.length() * 1000);
    }
    if (heard != text.substr(0, text.size() - 1))
        std::fprintf(stderr, "heard: \"%s\"\n", heard.c_str());
    return 0;
}
