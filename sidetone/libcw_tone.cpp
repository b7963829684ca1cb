#include "sidetone/libcw_tone.h"

#include <libcw2.h>

#include <initializer_list>

namespace sidetone {

namespace {

// A rise and a fall of 5 ms: no click, and still a clear edge at 60 wpm (a dot of 20 ms).
constexpr int kSlopeMicroseconds = 5000;

} // namespace

LibcwTone::LibcwTone() = default;

LibcwTone::~LibcwTone() {
    close();
}

bool LibcwTone::open() {
    close();
    // PulseAudio first (a desktop's sound server, shared with other programs); ALSA's default
    // device where no sound server runs.
    for (const cw_sound_system_t system : {CW_AUDIO_PA, CW_AUDIO_ALSA}) {
        cw_gen_config_t config{};
        config.sound_system = system;
        m_gen = cw_gen_new(&config);
        if (m_gen)
            break;
    }
    if (!m_gen) {
        m_error = "no sound server or sound card could be opened";
        return false;
    }
    cw_gen_set_tone_slope(m_gen, CW_TONE_SLOPE_SHAPE_RAISED_COSINE, kSlopeMicroseconds);
    cw_gen_set_frequency(m_gen, m_pitch);
    cw_gen_set_volume(m_gen, m_volume);
    m_key = cw_key_new();
    if (!m_key || cw_gen_start(m_gen) != CW_SUCCESS) {
        close();
        m_error = "the sound device could not be started";
        return false;
    }
    cw_key_register_generator(m_key, m_gen);
    m_error = "";
    return true;
}

void LibcwTone::close() {
    if (m_gen) {
        cw_gen_stop(m_gen);
        cw_gen_delete(&m_gen);
    }
    if (m_key)
        cw_key_delete(&m_key);
    m_gen = nullptr;
    m_key = nullptr;
}

bool LibcwTone::on() {
    return m_key && cw_key_sk_set_value(m_key, CW_KEY_VALUE_CLOSED) == CW_SUCCESS;
}

bool LibcwTone::off() {
    return m_key && cw_key_sk_set_value(m_key, CW_KEY_VALUE_OPEN) == CW_SUCCESS;
}

void LibcwTone::setPitch(int hz) {
    m_pitch = hz;
    if (m_gen)
        cw_gen_set_frequency(m_gen, hz);
}

void LibcwTone::setVolume(int percent) {
    m_volume = percent;
    if (m_gen)
        cw_gen_set_volume(m_gen, percent);
}

} // namespace sidetone
