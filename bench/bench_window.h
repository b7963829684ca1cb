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

// Runs without a display unless one is asked for.
void useOffscreenPlatform();

inline void printFigure(const char* name, double value, const char* unit) {
    std::printf("%s %.4f %s\n", name, value, unit);
    std::fflush(stdout);
}
