#pragma once

#include "sidetone/tone_output.h"

#include <memory>

namespace sidetone {

// The program's sidetone output: a playback stream of its own on the sound server (PulseAudio, or
// PipeWire's PulseAudio service), else the Linux Morse library on ALSA's default device.
std::unique_ptr<ToneOutput> makeSoundOutput();

} // namespace sidetone
