#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace sidetone {

// The samples of a sidetone: a sine that follows a series of key edges, each placed in the sound
// at its own time on the keyer's clock plus a steady delay, never at the boundary of the block
// being written. A tone therefore lasts as long as its element did, however the sound server
// cuts the stream into blocks, and the gaps between tones are kept too.
//
// One thread tells the edges (keyDown/keyUp, which only append to a fixed queue and return at
// once); another, the sound library's, asks for the samples (render). Each edge rises or falls
// over a raised-cosine slope, so the tone does not click; both slopes reach half amplitude the
// same time after their edge, so a tone measured there is exactly as long as its element.
//
// When the sound's timeline jumps (the program or the sound server was stopped for longer than
// `jump`, a debugger, a freeze), the missed time is dropped, not played late, and a tone held
// through it ends: the guard puts the key up when the program is stopped with it down for more
// than a second, so a tone after the resume would tell the operator of keying that is not there.
// The next key-down sounds again. To keep the edge at the stop clean as well, the writer leaves a
// fall after every block (fall()); when the stream runs dry the sound server plays it, and the
// next block starts from silence (ranDry()).
class KeyedSine {
public:
    static constexpr int kRate = 48000;
    static constexpr double kSlopeSeconds = 0.005;

    // `delay`: how far behind the keyer's clock the samples being written are kept. It must cover
    // the jitter of the sound library's requests: an edge that comes after its place has been
    // written is sounded at the start of the next block. `slack`: once the samples fall further
    // behind than delay + slack (after the sound server ran dry), they catch up between two
    // tones. `jump`: a gap in the timeline of the samples longer than this is a jump (see above);
    // a little under the guard's one second, so that a tone never outlives the guard's key-up.
    explicit KeyedSine(double delay = 0.004, double slack = 0.010, double jump = 0.75);

    // The keyer's side: the key went down or up at `time` (seconds of the steady clock).
    void keyDown(double time) { push(time, true); }
    void keyUp(double time) { push(time, false); }
    void setPitch(int hz) { m_pitch.store(hz, std::memory_order_relaxed); }
    void setVolume(int percent) { m_volume.store(percent, std::memory_order_relaxed); }

    // The sound library's side: the next `count` mono samples (-1..1), to be written now (`now`:
    // the steady clock at the request).
    void render(float* out, std::size_t count, double now);
    // The samples that would follow the last block if the key went up after it: the tone's fall
    // over one slope (silence when none sounds), `kSlopeSamples` of them. The writer puts them
    // after each block and writes the next block over them; changes nothing.
    void fall(float* out) const;
    // The stream ran dry: what was written, the fall included, has been played, and the sound is
    // silent. The next block starts from silence; a tone still held rises again over its slope.
    void ranDry();

    static constexpr int kSlopeSamples = static_cast<int>(kSlopeSeconds * kRate);

private:
    struct Edge {
        double time;
        bool down;
    };
    static constexpr std::size_t kQueue = 256; // far more edges than come between two requests

    void push(double time, bool down);
    bool idle() const;
    // Takes every queued edge up to `time` (the time the sample stands for).
    void takeEdgesUpTo(double time);
    void takeAll();
    // Sets sample `m_next + offset` to stand for `now - delay` (the block ends there).
    void anchor(std::size_t offset, double now);
    float gain() const;

    // The queue of edges: one writer (the keyer), one reader (the sound thread).
    std::array<Edge, kQueue> m_edges{};
    std::atomic<std::size_t> m_head{0}; // next to read
    std::atomic<std::size_t> m_tail{0}; // next to write
    // When the queue was full: the key's latest state, taken as a whole at the next request.
    std::atomic<bool> m_lost{false};
    std::atomic<bool> m_latest{false};

    std::atomic<int> m_pitch{600};
    std::atomic<int> m_volume{50};

    // The sound thread's own.
    const double m_delay;
    const double m_slack;
    const double m_jump;
    bool m_anchored = false;
    double m_origin = 0;      // the keyer's time that sample 0 stands for
    std::uint64_t m_next = 0; // index of the next sample to write
    bool m_down = false;
    int m_slope = 0; // 0: silent .. slope length: full
    double m_phase = 0;
};

} // namespace sidetone
