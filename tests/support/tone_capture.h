#pragma once

// Hearing the sidetone from outside: a PulseAudio daemon of its own with one null sink, the
// sink's monitor recorded with parec, and the recording turned into runs of tone and silence on
// the steady clock, so that they can be laid beside the times of the keying line. Used by the
// sidetone benchmark and the end-to-end test.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tonecapture {

using Clock = std::chrono::steady_clock;

// Seconds of the steady clock (the same clock in every process of the computer).
double now();

// Asks for the best nice value granted, for this process and its session (autogroup); call in a
// session of its own. Refusals are ignored.
void raisePriority();

// A PulseAudio daemon in a temporary folder, reached only through its own socket, with one null
// sink "vuzaz" whose monitor is "vuzaz.monitor". Stopped (killed) by the destructor.
class PulseServer {
public:
    PulseServer() = default;
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Starts it and waits until it answers. False (with the reason in `why`) when pulseaudio or
    // pactl is missing or the daemon does not come up.
    bool start(std::string& why);
    void stop();
    // The value of PULSE_SERVER that reaches it.
    std::string address() const { return "unix:" + m_folder + "/native"; }
    static std::string monitor() { return "vuzaz.monitor"; }

private:
    std::string m_folder;
    int m_pid = -1;
};

// Records a source of a PulseAudio server with parec (mono, 16 bit, 48 kHz, 2 ms latency) on a
// thread of its own, and keeps the arrival time of every block, from which each sample's time is
// placed: a sample is never later than the block that brought it.
class MonitorRecorder {
public:
    static constexpr int kRate = 48000;
    ~MonitorRecorder();
    bool start(const std::string& server, const std::string& source, std::string& why);
    // Stops the recording; the samples and their times stay.
    void stop();
    const std::vector<std::int16_t>& samples() const { return m_samples; }
    // Steady-clock seconds of sample `index` (at the latest).
    double sampleTime(std::size_t index) const { return m_origin + double(index) / kRate; }
    std::size_t sampleCount() const;

private:
    void read();
    int m_pid = -1;
    int m_fd = -1;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::vector<std::int16_t> m_samples;
    double m_origin = 1e300; // the earliest placing of sample 0 over all blocks
};

// A key-down interval of the line (or of the keyer's calls), or a run of tone; steady-clock
// seconds.
struct Element {
    double down;
    double up;
    double length() const { return up - down; }
};

// The runs of tone: from the first to the last sample of at least half the loudest amplitude,
// gaps of less than 3 ms (half a period of the lowest pitch and then some) bridged.
std::vector<Element> toneRuns(const MonitorRecorder& recording);

// Morse text of a sequence of tone runs: a gap of more than 2 dot lengths ends a character, of
// more than 6 a word (a space); a run longer than 2 dot lengths is a dash. `dot` in seconds.
// A keyer kept waiting by other programs only ever lengthens a gap: a gap between characters
// (3 dots) of a loaded keyer has been seen at 5 dots, a word gap (7) never shortens.
std::string decodeMorse(const std::vector<Element>& runs, double dot);

// How well the tone follows the line: each keyed element matched with the run that starts
// within `window` seconds after its key-down.
struct Comparison {
    int elements = 0;
    int matched = 0;
    int extraRuns = 0;                   // runs no element explains (dropouts split a run)
    std::vector<double> onsetDelays;     // run start - key down, seconds
    std::vector<double> lengthErrorsPct; // |run length - element length| / element length * 100
    std::vector<std::pair<Element, Element>> pairs; // each matched element and its run
};
Comparison compare(const std::vector<Element>& keyed, const std::vector<Element>& runs,
                   double window = 0.15);

double median(std::vector<double> v);
double worst(const std::vector<double>& v);

} // namespace tonecapture
