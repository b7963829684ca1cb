#pragma once

#include "sidetone/tone_output.h"

struct cw_gen_struct;
struct cw_key_struct;

namespace sidetone {

// The tone of the Linux Morse library (libcw), through its straight-key call: key down starts a
// tone that lasts until key up. The library's generator thread writes the samples to the sound
// server (PulseAudio, or ALSA where there is none), shaping each edge with a raised-cosine slope.
class LibcwTone : public ToneOutput {
public:
    LibcwTone();
    ~LibcwTone() override;
    LibcwTone(const LibcwTone&) = delete;
    LibcwTone& operator=(const LibcwTone&) = delete;

    bool open() override;
    bool on() override;
    bool off() override;
    void setPitch(int hz) override;
    void setVolume(int percent) override;
    const char* error() const override { return m_error; }

private:
    void close();

    cw_gen_struct* m_gen = nullptr;
    cw_key_struct* m_key = nullptr;
    int m_pitch = 600;
    int m_volume = 50;
    const char* m_error = "";
};

} // namespace sidetone
