#include "sidetone/keyed_sine.h"

#include <algorithm>
#include <cmath>

namespace sidetone {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kSlopeSamples = KeyedSine::kSlopeSamples;

// Raised cosine over the slope: 0 at silence, 1 at full.
double shape(int slope) {
    return 0.5 - 0.5 * std::cos(M_PI * slope / kSlopeSamples);
}

} // namespace

KeyedSine::KeyedSine(double delay, double slack, double jump)
    : m_delay(delay), m_slack(slack), m_jump(jump) {}

void KeyedSine::push(double time, bool down) {
    m_latest.store(down, std::memory_order_relaxed);
    const std::size_t tail = m_tail.load(std::memory_order_relaxed);
    const std::size_t next = (tail + 1) % kQueue;
    if (next == m_head.load(std::memory_order_acquire)) {
        m_lost.store(true, std::memory_order_release);
        return;
    }
    m_edges[tail] = {time, down};
    m_tail.store(next, std::memory_order_release);
}

bool KeyedSine::idle() const {
    return !m_down && m_slope == 0 &&
           m_head.load(std::memory_order_relaxed) == m_tail.load(std::memory_order_acquire);
}

void KeyedSine::takeEdgesUpTo(double time) {
    std::size_t head = m_head.load(std::memory_order_relaxed);
    while (head != m_tail.load(std::memory_order_acquire) && m_edges[head].time <= time) {
        m_down = m_edges[head].down;
        head = (head + 1) % kQueue;
        m_head.store(head, std::memory_order_release);
    }
}

void KeyedSine::takeAll() {
    m_head.store(m_tail.load(std::memory_order_acquire), std::memory_order_release);
    m_down = m_latest.load(std::memory_order_relaxed);
}

void KeyedSine::anchor(std::size_t offset, double now) {
    m_origin = now - m_delay - double(m_next + offset) / kRate;
    m_anchored = true;
}

float KeyedSine::gain() const {
    return static_cast<float>(std::clamp(m_volume.load(std::memory_order_relaxed), 0, 100) / 100.0);
}

void KeyedSine::render(float* out, std::size_t count, double now) {
    if (m_lost.exchange(false, std::memory_order_acquire))
        takeAll();
    // The samples of this block stand for the keyer's times up to `end`; kept `delay` behind
    // `now`, so that the edges they carry have all been told. Set anew between two tones, and
    // at a jump.
    const double end = m_origin + double(m_next + count) / kRate;
    const double lag = now - end;
    if (m_anchored && lag > m_jump) {
        // The time since the last block is dropped: the edges told in it are taken, and what
        // they left down ends here; the sound went silent with the fall after the last block.
        anchor(count, now);
        takeEdgesUpTo(m_origin + double(m_next) / kRate);
        m_down = false;
        m_slope = 0;
        m_phase = 0;
    } else if (!m_anchored || ((lag < 0 || lag > m_delay + m_slack) && idle())) {
        anchor(count, now);
    }
    const double step = kTwoPi * m_pitch.load(std::memory_order_relaxed) / kRate;
    const float g = gain();
    for (std::size_t i = 0; i < count; ++i) {
        takeEdgesUpTo(m_origin + double(m_next + i) / kRate);
        if (m_down && m_slope < kSlopeSamples)
            ++m_slope;
        else if (!m_down && m_slope > 0)
            --m_slope;
        if (m_slope == 0) {
            out[i] = 0.0f;
            m_phase = 0;
            continue;
        }
        out[i] = static_cast<float>(g * shape(m_slope) * std::sin(m_phase));
        m_phase = std::fmod(m_phase + step, kTwoPi);
    }
    m_next += count;
}

void KeyedSine::fall(float* out) const {
    const double step = kTwoPi * m_pitch.load(std::memory_order_relaxed) / kRate;
    const float g = gain();
    int slope = m_slope;
    double phase = m_phase;
    for (int i = 0; i < kSlopeSamples; ++i) {
        if (slope > 0)
            --slope;
        out[i] = slope == 0 ? 0.0f : static_cast<float>(g * shape(slope) * std::sin(phase));
        phase = std::fmod(phase + step, kTwoPi);
    }
}

void KeyedSine::ranDry() {
    m_slope = 0;
    m_phase = 0;
}

} // namespace sidetone
