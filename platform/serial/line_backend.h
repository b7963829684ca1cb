#pragma once

#include "platform/serial/guard_event.h"
#include "settings/serial_settings.h"

#include <chrono>
#include <functional>

class QObject;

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
    // The lines to put at key up should the program end without closing the port: killed,
    // crashed or cut off from its display; and whether key down is the line asserted (key up then
    // clears them) or cleared (key up sets them). Kept across opens, and told before an open, so
    // that a backend can put the lines at rest as soon as the device is open.
    virtual void setLinesAtEnd(bool /*dtr*/, bool /*rts*/, bool /*keyDownAsserted*/) {}
    // Where the events of the process that guards the lines go (see GuardEvent), called from the
    // message loop. Kept across opens.
    virtual void setGuardReport(std::function<void(GuardEvent)> /*report*/) {}
    // A PTT tail runs and ends at `end` (a default time point: none runs): the key is up and only
    // the tail holds PTT on. Should the program be unable to run then (stopped, frozen), the
    // guard puts the lines at rest at that time rather than a bound later.
    virtual void setTailEnd(std::chrono::steady_clock::time_point /*end*/) {}
    // The levels the lines have now, kLineDtr and kLineRts (set: the bit), or -1 when unknown.
    static constexpr int kLineDtr = 1;
    static constexpr int kLineRts = 2;
    virtual int lineLevels() const { return -1; }
    // The open port's descriptor, for reading its status lines (the paddle); -1 when closed or
    // when there is no device behind the backend.
    virtual int descriptor() const { return -1; }

    // The waits around the elements that switch PTT, never inside one. The lead: blocks until
    // `deadline` on the steady clock, returning early once `stop` (when given) answers true;
    // no window events run meanwhile, so nothing is keyed out of order. The tail: `done` runs
    // once from the message loop `after` from `from` (at once when that is past), while
    // `context` lives.
    virtual void waitUntil(std::chrono::steady_clock::time_point deadline,
                           const std::function<bool()>& stop);
    virtual void callAfter(std::chrono::steady_clock::time_point from,
                           std::chrono::milliseconds after, QObject* context,
                           std::function<void()> done);
};

} // namespace platform
