/*
 * Wraps the candidate sound outputs, in order, as a single ToneOutput.
 */
#include "sidetone/sound_output.h"

#include "sidetone/first_opened_tone.h"
#include "sidetone/libcw_tone.h"
#include "sidetone/pulse_tone.h"

#include <vector>

namespace sidetone {

std::unique_ptr<ToneOutput> makeSoundOutput() {
    std::vector<std::unique_ptr<ToneOutput>> outputs;
    // Goes in first: LibcwTone is only its fallback.
    outputs.push_back(std::make_unique<PulseTone>());
    outputs.push_back(std::make_unique<LibcwTone>());
    // Moved because a vector of unique_ptr cannot be copied.
    return std::make_unique<FirstOpenedTone>(std::move(outputs));
}

} // namespace sidetone
