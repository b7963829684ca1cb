#include "sidetone/pulse_tone.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <pthread.h>
#include <sched.h>

namespace sidetone {

namespace {

// The stream's buffer: 25 ms kept filled, topped up in steps of 5 ms. The tone starts about that
// long after the key (measured about 21 ms; 27 ms with a 30 ms buffer). With 20 ms the sound
// server's own non-real-time thread, kept waiting by a parallel build, let the stream run dry a
// few times a minute (a gap in the tone); a larger buffer only delays the tone more.
constexpr pa_usec_t kBufferUsec = 25000;
// After the samples, each write leaves the tone's fall (KeyedSine::fall), written over by the
// next block: a program stopped in a tone (SIGSTOP, a debugger, a freeze) ends its sound with that
// fall instead of a click. The server counts it in its buffer, so the buffer asked for holds it
// on top of the 25 ms.
constexpr pa_usec_t kFallUsec =
    pa_usec_t(KeyedSine::kSlopeSamples) * PA_USEC_PER_SEC / KeyedSine::kRate;
constexpr pa_usec_t kStepUsec = 5000;
// The longest a sound server may take to answer when the sidetone is switched on.
constexpr pa_usec_t kOpenTimeoutUsec = 3000000;

// The sound thread, like the sound server's own, asks for real-time round-robin scheduling at a
// low priority: it only fills 5 ms of samples at a time, but when other programs keep it waiting
// for longer than the buffer lasts, the tone has a gap (measured: one split tone in three runs of
// 70 elements under four busy programs at the program's own priority; none at real time). A
// refusal is fine: the thread keeps the program's priority.
constexpr int kSoundThreadPriority = 5;

void raiseSoundThread() {
    sched_param param{};
    param.sched_priority = kSoundThreadPriority;
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) != 0) {
    }
}

double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

PulseTone::PulseTone() = default;

PulseTone::~PulseTone() {
    close();
}

bool PulseTone::fail(const char* why) {
    if (m_loop)
        pa_threaded_mainloop_unlock(m_loop);
    close();
    m_error = why;
    return false;
}

bool PulseTone::open() {
    close();
    m_broken = false;
    m_underruns = 0;
    m_fallBytes = 0;
    m_dry = false;
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop) {
        m_error = "the sound server could not be reached";
        return false;
    }
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "vuzAZ");
    if (!m_context) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
        m_error = "the sound server could not be reached";
        return false;
    }
    pa_context_set_state_callback(m_context, &PulseTone::contextChanged, this);
    pa_threaded_mainloop_lock(m_loop);
    if (pa_threaded_mainloop_start(m_loop) < 0)
        return fail("the sound server could not be reached");
    // A server that takes the connection but never answers must not hold the program up.
    m_timedOut = false;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
    timeval deadline{};
    pa_timeval_add(pa_gettimeofday(&deadline), kOpenTimeoutUsec);
    pa_time_event* timer = api->time_new(api, &deadline, &PulseTone::openTimedOut, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
        return fail("no sound server runs");
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state))
            return fail("no sound server runs");
        if (m_timedOut)
            return fail("the sound server did not answer");
        pa_threaded_mainloop_wait(m_loop);
    }

    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, KeyedSine::kRate, 1};
    m_stream = pa_stream_new(m_context, "sidetone", &format, nullptr);
    if (!m_stream)
        return fail("the sound server refused a stream");
    pa_stream_set_state_callback(m_stream, &PulseTone::streamChanged, this);
    pa_stream_set_write_callback(m_stream, &PulseTone::writable, this);
    pa_stream_set_underflow_callback(m_stream, &PulseTone::ranDry, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kBufferUsec + kFallUsec, &format));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(kStepUsec, &format));
    attr.fragsize = static_cast<uint32_t>(-1);
    if (pa_stream_connect_playback(m_stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                   nullptr) < 0)
        return fail("the sound server refused a stream");
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state))
            return fail("the sound server refused a stream");
        if (m_timedOut)
            return fail("the sound server did not answer");
        pa_threaded_mainloop_wait(m_loop);
    }
    api->time_free(timer);
    pa_threaded_mainloop_unlock(m_loop);
    m_error = "";
    return true;
}

void PulseTone::close() {
    if (!m_loop)
        return;
    pa_threaded_mainloop_stop(m_loop);
    // Told once, at the end, never from the sound thread: each time the stream ran dry the
    // operator heard a gap in a tone (the sound server or this program was kept waiting).
    if (const int dry = m_underruns.load(std::memory_order_relaxed); dry > 0)
        std::fprintf(stderr, "vuzAZ sidetone: the sound ran dry %d times\n", dry);
    if (m_stream) {
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
}

bool PulseTone::on() {
    if (!m_loop || m_broken.load(std::memory_order_relaxed))
        return false;
    m_sine.keyDown(steadyNow());
    return true;
}

bool PulseTone::off() {
    // Told even when broken: a tone never stays on.
    m_sine.keyUp(steadyNow());
    return m_loop && !m_broken.load(std::memory_order_relaxed);
}

void PulseTone::openTimedOut(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
    auto* tone = static_cast<PulseTone*>(self);
    tone->m_timedOut = true;
    pa_threaded_mainloop_signal(tone->m_loop, 0);
}

void PulseTone::contextChanged(pa_context* context, void* self) {
    auto* tone = static_cast<PulseTone*>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        tone->m_broken = true;
    pa_threaded_mainloop_signal(tone->m_loop, 0);
}

void PulseTone::streamChanged(pa_stream* stream, void* self) {
    auto* tone = static_cast<PulseTone*>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        tone->m_broken = true;
    pa_threaded_mainloop_signal(tone->m_loop, 0);
}

void PulseTone::ranDry(pa_stream*, void* self) {
    auto* tone = static_cast<PulseTone*>(self);
    tone->m_underruns.fetch_add(1, std::memory_order_relaxed);
    tone->m_dry = true;
}

void PulseTone::writable(pa_stream* stream, std::size_t bytes, void* self) {
    auto* tone = static_cast<PulseTone*>(self);
    const double now = steadyNow();
    if (!tone->m_threadRaised) {
        tone->m_threadRaised = true;
        raiseSoundThread();
    }
    // The fall after the last block has been played when the stream ran dry: the next block
    // follows it from silence. Else the first samples of this block are written over it.
    std::int64_t back = tone->m_fallBytes;
    if (tone->m_dry) {
        tone->m_dry = false;
        tone->m_sine.ranDry();
        back = 0;
    }
    // The server may hand out less room at a time than it asked for.
    bool wrote = false;
    while (bytes >= sizeof(float)) {
        void* data = nullptr;
        std::size_t size = bytes;
        if (pa_stream_begin_write(stream, &data, &size) < 0 || !data || size < sizeof(float))
            break;
        const std::size_t count = std::min(size, bytes) / sizeof(float);
        tone->m_sine.render(static_cast<float*>(data), count, now);
        if (pa_stream_write(stream, data, count * sizeof(float), nullptr, -back, PA_SEEK_RELATIVE) <
            0)
            return;
        back = 0;
        wrote = true;
        bytes -= count * sizeof(float);
    }
    if (!wrote)
        return; // the last fall stays where it is
    float fall[KeyedSine::kSlopeSamples];
    tone->m_sine.fall(fall);
    tone->m_fallBytes = 0;
    if (pa_stream_write(stream, fall, sizeof fall, nullptr, 0, PA_SEEK_RELATIVE) == 0)
        tone->m_fallBytes = sizeof fall;
}

} // namespace sidetone
