/*
 * A polling thread compares each DTR reading with the last and appends differences to a list that
 * take() empties from the caller's thread, both under the mutex. The thread runs only if the
 * constructor got a usable descriptor, and the destructor ends it through the stop flag.
 */
#include "bench/line_watcher.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

LineWatcher::LineWatcher(const char* device) {
    m_fd = ::open(device, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int bits = 0;
    // A device that opens but refuses TIOCMGET counts as a failed open, so ok() is false.
    if (m_fd >= 0 && ::ioctl(m_fd, TIOCMGET, &bits) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_fd >= 0)
        m_thread = std::thread([this] { watch(); });
}

LineWatcher::~LineWatcher() {
    m_stop = true;
    // Joined before the close, since the thread still polls the descriptor.
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

std::vector<LineWatcher::Change> LineWatcher::take() {
    const std::lock_guard lock(m_mutex);
    std::vector<Change> changes;
    changes.swap(m_changes);
    return changes;
}

void LineWatcher::watch() {
    // Real-time, as the end-to-end watcher runs, lest a busy machine hide an edge; refused, it
    // watches at the ordinary priority.
    sched_param p{};
    p.sched_priority = 20;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &p);
    // Matches neither level, so the first successful reading is recorded as a change too.
    int last = -1;
    const timespec pause{0, 100000};
    while (!m_stop) {
        int bits = 0;
        if (::ioctl(m_fd, TIOCMGET, &bits) == 0) {
            const int dtr = (bits & TIOCM_DTR) ? 1 : 0;
            if (dtr != last) {
                // Stamped before locking, so that waiting for take() does not make the edge look
                // later.
                const Clock::time_point now = Clock::now();
                const std::lock_guard lock(m_mutex);
                m_changes.push_back({now, dtr == 1});
                last = dtr;
            }
        }
        ::clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
    }
}

std::unique_ptr<LineWatcher> watchLinesOrSkip(const char* device) {
    if (!device)
        return nullptr;
    auto watcher = std::make_unique<LineWatcher>(device);
    if (!watcher->ok()) {
        std::fprintf(stderr, "%s cannot be watched\n", device);
        std::exit(77);
    }
    return watcher;
}
