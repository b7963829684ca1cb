#pragma once

#include "sidetone/tone_output.h"

#include <functional>
#include <memory>
#include <string>

namespace sidetone {

// The sidetone: a tone that follows the key, on at key down and off at key up, at the operator's
// pitch and volume, while the operator has it switched on. A logger may change the pitch and the
// volume and silence it over the network (pitch 0), but never switches on a sidetone that the
// operator switched off.
//
// The sound device is opened when the sidetone is switched on (at start, or by the operator),
// never while keying. When it cannot be opened, or refuses a tone, the operator is told once and
// the sidetone stays silent; keying goes on as before.
class Sidetone {
public:
    static constexpr int kNetworkPitchMax = 4000; // the keying daemon's range of ESC 3
    static constexpr int kVolumeMax = 100;

    explicit Sidetone(std::unique_ptr<ToneOutput> output);
    ~Sidetone();

    // Where a sound device that is missing or fails is told (once), in the operator's words.
    void setFailureReport(std::function<void(const std::string&)> report) {
        m_report = std::move(report);
    }

    // The operator's switch. Switching on opens the sound device (once more after a failure).
    void setEnabled(bool on);
    bool enabled() const { return m_enabled; }
    // Pitch in Hz (clamped into 300..1200) and volume in percent (clamped into 0..100).
    void setPitch(int hz);
    int pitch() const { return m_pitch; }
    void setVolume(int percent);
    int volume() const { return m_volume; }

    // ESC 3 of the network: 0 silences the sidetone until the next pitch above 0, which sets the
    // pitch (clamped into 300..1200); values outside the daemon's 0..4000 are ignored. ESC g: the
    // volume, 0..100, anything else ignored. Neither switches on what the operator switched off.
    void setNetworkPitch(int hz);
    void setNetworkVolume(int percent);

    // The key went down or up. Returns at once.
    void follow(bool keyDown);
    // Whether a tone sounds now (the key is down and the sidetone is audible).
    bool sounding() const { return m_sounding; }

    // A test tone, so that the operator hears whether the sound works: sounds at `hz` and
    // `percent` (clamped as above) until endTest(), without the key and whether the sidetone is
    // switched on or not (the device is opened for it where it is not open yet). Nothing is
    // reported to the failure report: false, with the reason in `why` in the operator's words,
    // when the device cannot be opened or refuses the tone. Keying meanwhile goes on as before.
    bool startTest(int hz, int percent, std::string& why);
    void endTest();
    bool testing() const { return m_testing; }

private:
    bool audible() const { return m_enabled && !m_networkSilenced && m_open; }
    // Starts or ends the tone so that it matches the key and the switches.
    void apply();
    void fail(const std::string& what);

    std::unique_ptr<ToneOutput> m_output;
    std::function<void(const std::string&)> m_report;
    bool m_enabled = false;
    bool m_networkSilenced = false;
    bool m_open = false;
    bool m_failed = false; // told; silent until the operator switches it on again
    bool m_keyDown = false;
    bool m_sounding = false;
    bool m_testing = false; // the test tone holds the output on
    int m_pitch = 600;
    int m_volume = 50;
};

} // namespace sidetone
