#pragma once

#include <QAbstractNativeEventFilter>
#include <QSet>

#include <atomic>
#include <cstdint>
#include <thread>

class QWidget;
struct xcb_connection_t;

namespace platform {

// Sees the stop key (Escape) pressed in the program's own windows while the user-interface thread
// is busy keying a character and reads no input: a thread of its own holds a second connection to
// the X server and counts the presses on the windows it is given; the message loop counts the same
// presses as it reads them. A press counted by the thread and not yet by the loop is pending, and
// the character under way stops after its unit. The loop then runs the stop as for any key.
//
// Only on the X11 platform (under X or XWayland); elsewhere, and where the server cannot be
// reached, nothing is ever pending and a stop takes effect between two characters.
class StopKeyWatch : public QAbstractNativeEventFilter {
public:
    StopKeyWatch();
    ~StopKeyWatch() override;
    StopKeyWatch(const StopKeyWatch&) = delete;
    StopKeyWatch& operator=(const StopKeyWatch&) = delete;

    // Counts the stop key pressed while `window` (a top-level window) has the keyboard: its
    // native window is made now if it has none yet.
    void watch(QWidget* window);
    // A press seen on the server that the message loop has not read yet.
    bool pending() const { return m_seen.load() - m_read.load() > 0; }
    bool active() const { return m_connection != nullptr; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    void run();
    // A press of the stop key; with `watchedOnly`, only one on a watched window (the toolkit's
    // connection hears every window of the program, this one only the watched ones).
    bool isStopKeyPress(const void* event, bool watchedOnly) const;

    xcb_connection_t* m_connection = nullptr;
    QSet<std::uint8_t> m_stopKeys; // key codes that give Escape; fixed before the thread starts
    QSet<std::uint32_t> m_windows; // the watched windows' X ids; the user-interface thread's only
    std::atomic<std::int64_t> m_seen{0};
    std::atomic<std::int64_t> m_read{0};
    int m_wake[2] = {-1, -1}; // ends the thread's wait
    std::thread m_thread;
};

} // namespace platform
