#pragma once

#include "sidetone/tone_output.h"

#include <memory>
#include <string>
#include <vector>

namespace sidetone {

// Several sound outputs in order of preference: open() opens the first that opens, and the tone
// goes there. When none opens, error() tells why the last one (the last resort) failed.
class FirstOpenedTone : public ToneOutput {
public:
    explicit FirstOpenedTone(std::vector<std::unique_ptr<ToneOutput>> outputs);

    bool open() override;
    bool on() override { return m_chosen && m_chosen->on(); }
    bool off() override { return m_chosen && m_chosen->off(); }
    void setPitch(int hz) override;
    void setVolume(int percent) override;
    const char* error() const override { return m_error.c_str(); }

private:
    std::vector<std::unique_ptr<ToneOutput>> m_outputs;
    ToneOutput* m_chosen = nullptr;
    std::string m_error;
};

} // namespace sidetone
