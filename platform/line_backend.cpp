#include "platform/line_backend.h"

#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace platform {

namespace {

// Slices of the lead's wait, so that a stop (an end signal, an abort) is seen within this.
constexpr std::chrono::milliseconds kLeadSlice{5};

timespec toTimespec(std::chrono::steady_clock::time_point t) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

} // namespace

// std::chrono::steady_clock is CLOCK_MONOTONIC on Linux: the deadline is slept to on that clock
// with an absolute time, so that a wake-up late by the scheduler adds no error to later slices.
void LineBackend::waitUntil(std::chrono::steady_clock::time_point deadline,
                            const std::function<bool()>& stop) {
    for (;;) {
        if (stop && stop())
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return;
        const auto until = std::min(deadline, now + kLeadSlice);
        const timespec ts = toTimespec(until);
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
    }
}

void LineBackend::callAfter(std::chrono::steady_clock::time_point from,
                            std::chrono::milliseconds after, QObject* context,
                            std::function<void()> done) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        from + after - std::chrono::steady_clock::now());
    QTimer::singleShot(std::max(left, std::chrono::milliseconds(0)), Qt::PreciseTimer, context,
                       std::move(done));
}

} // namespace platform
