#pragma once

#include "operator_fixture.h"

#include <cstdio>
#include <memory>

// An operator window keying DTR on a recording port, with its start values (factor 400, speed
// 20, inner loop count 1,700,000) and the real unit wait, read by `clock`.
struct BenchWindow {
    OperatorFixture fixture;
    std::shared_ptr<platform::RecordingBackend::Log>& port = fixture.port;
    std::unique_ptr<TcwFm> window;

    explicit BenchWindow(platform::TimeSource clock);

    // Keys `text` through the keyboard line, one appended character at a time.
    void key(const QString& text);
};

// A free UDP port on loopback, for the network keyer to listen on.
quint16 freeUdpPort();

// Switches network keying on, on `port`, in the serial settings file of `fixture`, which the
// window reads when it is created. False when the file cannot be written.
bool enableNetworkKeying(OperatorFixture& fixture, quint16 port);

// Once the start-up calibration has run fast: the speed values set (inner loop count, factor 400,
// `wpm`) and the keyer started with them. False (and told) when network keying does not listen
// on `port`.
bool keyAtStartValues(TcwFm& w, int innerLoopCount, int wpm, quint16 port);

// The seams of `fixture` for a bench that times sends: the steady clock, and the real serial port
// (COM1, /dev/ttyS0) in place of the recording one where a UART is watched.
OperatorServices timedSeams(OperatorFixture& fixture, bool realPort);

// Runs without a display unless one is asked for.
void useOffscreenPlatform();

inline void printFigure(const char* name, double value, const char* unit) {
    std::printf("%s %.4f %s\n", name, value, unit);
    std::fflush(stdout);
}
