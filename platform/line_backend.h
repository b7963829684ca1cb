#pragma once

#include "settings/serial_settings.h"

namespace platform {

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
    // The lines to put at key up (set) should the program end without closing the port: killed,
    // crashed or cut off from its display. Kept across opens.
    virtual void setLinesAtEnd(bool /*dtr*/, bool /*rts*/) {}
};

} // namespace platform
