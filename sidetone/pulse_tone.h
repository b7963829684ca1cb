#pragma once

#include "sidetone/keyed_sine.h"
#include "sidetone/tone_output.h"

#include <atomic>
#include <cstdint>

struct pa_context;
struct pa_mainloop_api;
struct pa_time_event;
struct pa_stream;
struct pa_threaded_mainloop;
struct timeval;

namespace sidetone {

// The tone as a playback stream of the sound server's own (PulseAudio, or PipeWire's PulseAudio
// service), with a small buffer. The sound server's thread asks for samples and gets them from a
// KeyedSine; key down and key up only tell it the time of the edge, so they return at once and
// every tone is as long as its element, wherever the server's blocks begin and end.
class PulseTone : public ToneOutput {
public:
    PulseTone();
    ~PulseTone() override;
    PulseTone(const PulseTone&) = delete;
    PulseTone& operator=(const PulseTone&) = delete;

    bool open() override;
    bool on() override;
    bool off() override;
    void setPitch(int hz) override { m_sine.setPitch(hz); }
    void setVolume(int percent) override { m_sine.setVolume(percent); }
    const char* error() const override { return m_error; }

private:
    friend struct PulseToneUnderruns; // the sidetone bench reads how often the sound ran dry
    void close();
    bool fail(const char* why);
    static void openTimedOut(pa_mainloop_api* api, pa_time_event* event, const timeval* when,
                             void* self);
    static void contextChanged(pa_context* context, void* self);
    static void streamChanged(pa_stream* stream, void* self);
    static void ranDry(pa_stream* stream, void* self);
    static void writable(pa_stream* stream, std::size_t bytes, void* self);

    KeyedSine m_sine;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    // Set on the sound thread when the server goes away or the stream fails.
    std::atomic<bool> m_broken{false};
    std::atomic<int> m_underruns{0};
    bool m_timedOut = false; // while opening, under the sound thread's lock
    const char* m_error = "";
    bool m_threadRaised = false; // the sound thread's own
    // The sound thread's own: the fall written after the last block, in bytes (written over by
    // the next block), and whether the stream ran dry since (the fall has then been played).
    std::int64_t m_fallBytes = 0;
    bool m_dry = false;
};

} // namespace sidetone
