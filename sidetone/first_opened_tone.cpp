/*
 * Tries the outputs in turn and keeps a plain pointer to the one that opened, which the list owns.
 */
#include "sidetone/first_opened_tone.h"

namespace sidetone {

FirstOpenedTone::FirstOpenedTone(std::vector<std::unique_ptr<ToneOutput>> outputs)
    : m_outputs(std::move(outputs)) {}

bool FirstOpenedTone::open() {
    // Silenced first: once m_chosen is cleared, off() no longer reaches it.
    if (m_chosen)
        m_chosen->off();
    m_chosen = nullptr;
    m_error.clear();
    for (const auto& output : m_outputs) {
        if (output->open()) {
            m_chosen = output.get();
            m_error.clear();
            return true;
        }
        m_error = output->error();
    }
    // Holds for an empty list too.
    if (m_error.empty())
        m_error = "no sound output";
    return false;
}

void FirstOpenedTone::setPitch(int hz) {
    // Outputs not chosen are told too, as a later open() may pick one.
    for (const auto& output : m_outputs)
        output->setPitch(hz);
}

void FirstOpenedTone::setVolume(int percent) {
    for (const auto& output : m_outputs)
        output->setVolume(percent);
}

} // namespace sidetone
