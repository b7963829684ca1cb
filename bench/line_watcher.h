#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Watches the DTR line of a serial device from a thread of its own, as another program on the
// computer sees it (TIOCMGET about every 100 microseconds, real-time where the system grants
// it), and keeps every change with its steady-clock time. Open it before the port under test:
// the first open of a tty raises its lines.
class LineWatcher {
public:
    using Clock = std::chrono::steady_clock;
    struct Change {
        Clock::time_point time;
        bool dtr; // set
    };

    explicit LineWatcher(const char* device);
    ~LineWatcher();
    LineWatcher(const LineWatcher&) = delete;
    LineWatcher& operator=(const LineWatcher&) = delete;

    bool ok() const { return m_fd >= 0; }
    // The changes seen since the last call, oldest first.
    std::vector<Change> take();

private:
    void watch();

    int m_fd = -1;
    std::atomic<bool> m_stop = false;
    std::mutex m_mutex;
    std::vector<Change> m_changes;
    std::thread m_thread;
};

// A watcher of `device`, none when no device is named; a device that cannot be watched ends the
// benchmark at once with status 77 (skipped), saying so.
std::unique_ptr<LineWatcher> watchLinesOrSkip(const char* device);
