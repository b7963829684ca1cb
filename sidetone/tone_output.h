#pragma once

namespace sidetone {

// A tone on the computer's sound output that is switched on and off as the key goes down and up.
// Every call returns at once: the sound is made on the sound library's own thread, never on the
// caller's, so that a call from inside the keying loop adds nothing to an element.
class ToneOutput {
public:
    virtual ~ToneOutput() = default;
    // Opens the sound device. False when there is none or it cannot be opened; the reason is then
    // in error(). Opening may take a while (a sound server is asked): never called while keying.
    virtual bool open() = 0;
    // Starts the tone (with a short rise) or ends it (with a short fall). False when the device
    // refuses it.
    virtual bool on() = 0;
    virtual bool off() = 0;
    // Pitch in Hz and volume in percent (0 to 100) of the tones from now on.
    virtual void setPitch(int hz) = 0;
    virtual void setVolume(int percent) = 0;
    // Why the last open failed, in the operator's words.
    virtual const char* error() const = 0;
};

// No sound at all: the sidetone of a window built without a sound device (tests, benches).
class NoTone : public ToneOutput {
public:
    bool open() override { return true; }
    bool on() override { return true; }
    bool off() override { return true; }
    void setPitch(int) override {}
    void setVolume(int) override {}
    const char* error() const override { return ""; }
};

} // namespace sidetone
