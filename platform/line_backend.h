#pragma once

#include "platform/guard_event.h"
#include "settings/serial_settings.h"

#include <functional>

namespace platform {

// Whether a port opens in hardware (RTS/CTS) flow control: with RTS in handshake mode. The port's
// flow control then drives RTS and refuses the program's RTS changes. CTS output flow alone does
// not put it there: no data is ever sent, and the device layer cannot watch CTS without also
// taking RTS from the program.
inline bool hardwareFlowAtOpen(const settings::SerialSettings& s) {
    return s.controlRTS == settings::RtsControl::Handshake;
}

// The device side of the serial component: opens a port with its settings and switches its DTR
// and RTS lines. Switching a line of a port that is not open, or that fails, does nothing and
// reports nothing.
class LineBackend {
public:
    virtual ~LineBackend() = default;
    virtual bool open(const settings::SerialSettings& settings) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual void setDTR(bool level) = 0;
    virtual void setRTS(bool level) = 0;
    // Puts the open port into hardware flow control or takes it out, back to the software or no
    // flow control of its settings. A port without flow control of its own ignores it.
    virtual void setHardwareFlow(bool /*on*/) {}
    // The lines to put at key up should the program end without closing the port: killed,
    // crashed or cut off from its display; and whether key down is the line asserted (key up then
    // clears them) or cleared (key up sets them). Kept across opens, and told before an open, so
    // that a backend can put the lines at rest as soon as the device is open.
    virtual void setLinesAtEnd(bool /*dtr*/, bool /*rts*/, bool /*keyDownAsserted*/) {}
    // Where the events of the process that guards the lines go (see GuardEvent), called from the
    // message loop. Kept across opens.
    virtual void setGuardReport(std::function<void(GuardEvent)> /*report*/) {}
};

} // namespace platform
