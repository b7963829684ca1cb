#include "sidetone/sidetone.h"

#include <algorithm>

namespace sidetone {

namespace {

constexpr int kPitchMin = 300;
constexpr int kPitchMax = 1200;

} // namespace

Sidetone::Sidetone(std::unique_ptr<ToneOutput> output) : m_output(std::move(output)) {
    m_output->setPitch(m_pitch);
    m_output->setVolume(m_volume);
}

Sidetone::~Sidetone() {
    // Never left sounding: the tone ends before the device closes with the output.
    if (m_sounding || m_testing)
        m_output->off();
}

void Sidetone::setEnabled(bool on) {
    // With the device open and the switch already on, a repeated call clears no failure; it takes
    // off, then on.
    if (on && (!m_open || !m_enabled)) {
        m_failed = false;
        if (!m_open) {
            m_open = m_output->open();
            if (!m_open)
                fail(std::string("Sidetone silent: ") + m_output->error() + ".");
        }
    }
    m_enabled = on;
    apply();
}

void Sidetone::setPitch(int hz) {
    m_pitch = std::clamp(hz, kPitchMin, kPitchMax);
    m_output->setPitch(m_pitch);
}

void Sidetone::setVolume(int percent) {
    m_volume = std::clamp(percent, 0, kVolumeMax);
    m_output->setVolume(m_volume);
}

void Sidetone::setNetworkPitch(int hz) {
    if (hz < 0 || hz > kNetworkPitchMax)
        return;
    if (hz == 0) {
        m_networkSilenced = true;
    } else {
        m_networkSilenced = false;
        // A request of 200 becomes 300; 0 leaves m_pitch as it was.
        setPitch(hz);
    }
    apply();
}

void Sidetone::setNetworkVolume(int percent) {
    if (percent < 0 || percent > kVolumeMax)
        return;
    setVolume(percent);
}

void Sidetone::follow(bool keyDown) {
    m_keyDown = keyDown;
    apply();
}

void Sidetone::apply() {
    const bool wanted = m_keyDown && audible() && !m_failed;
    if (wanted == m_sounding)
        return;
    m_sounding = wanted;
    if (m_testing)
        return; // the test tone holds the output on; its end leaves it as the key wants
    if (!(wanted ? m_output->on() : m_output->off()) && wanted) {
        fail("Sidetone silent: the sound device refused the tone.");
        // A device that refused (a sound server gone away, say) is opened anew when the operator
        // switches the sidetone on again.
        m_open = false;
    }
}

bool Sidetone::startTest(int hz, int percent, std::string& why) {
    if (m_testing)
        endTest();
    if (!m_open) {
        m_open = m_output->open();
        if (!m_open) {
            why = m_output->error();
            return false;
        }
        // The device works again: a failure told before no longer silences the key's tones.
        m_failed = false;
    }
    m_output->setPitch(std::clamp(hz, kPitchMin, kPitchMax));
    m_output->setVolume(std::clamp(percent, 0, kVolumeMax));
    if (!m_sounding && !m_output->on()) {
        m_output->off();
        m_output->setPitch(m_pitch);
        m_output->setVolume(m_volume);
        why = "the sound device refused the tone";
        // As a refused tone of the key: told where the sidetone is switched on, and the device
        // opened anew at the next try.
        if (m_enabled)
            fail("Sidetone silent: " + why + ".");
        m_open = false;
        return false;
    }
    m_testing = true;
    return true;
}

void Sidetone::endTest() {
    if (!m_testing)
        return;
    m_testing = false;
    m_output->setPitch(m_pitch);
    m_output->setVolume(m_volume);
    if (!m_sounding)
        m_output->off();
}

void Sidetone::fail(const std::string& what) {
    if (m_sounding)
        m_output->off();
    m_sounding = false;
    if (m_failed)
        return;
    m_failed = true;
    if (m_report)
        m_report(what);
}

} // namespace sidetone
