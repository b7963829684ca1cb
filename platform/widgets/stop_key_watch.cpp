/*
 * Counts Escape presses on two X connections, so that the difference shows a press the message
 * loop has yet to read. The constructor opens the second connection, finds the key codes and
 * starts a thread; watch() then asks for key presses window by window. run() raises m_seen and
 * nativeEventFilter() raises m_read. When setup fails, m_connection stays null, and watch() and
 * the destructor return at once.
 */
#include "platform/widgets/stop_key_watch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace platform {

namespace {

constexpr std::uint32_t kEscapeKeysym = 0xff1b;

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};

} // namespace

StopKeyWatch::StopKeyWatch() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    // The key codes whose keysyms include Escape, in any column.
    const xcb_setup_t* setup = xcb_get_setup(c);
    const auto first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, FreeReply> map(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, first, static_cast<std::uint8_t>(count)), nullptr));
    if (map) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
        const int per = map->keysyms_per_keycode;
        // The table is flat, `per` keysyms to a key code: with first = 8 and per = 7, entries 7 to
        // 13 belong to key code 9.
        for (int k = 0; k < count; ++k)
            for (int j = 0; j < per; ++j)
                if (syms[k * per + j] == kEscapeKeysym)
                    m_stopKeys.insert(static_cast<std::uint8_t>(first + k));
    }
    if (m_stopKeys.isEmpty() || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        xcb_disconnect(c);
        return;
    }
    // Set before the thread starts, as run() reads the connection, the key codes and the pipe
    // without a lock.
    m_connection = c;
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_thread = std::thread([this] { run(); });
}

StopKeyWatch::~StopKeyWatch() {
    if (!m_connection)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    const char end = 0;
    // The byte wakes poll() in run(); the join must come before the connection and the pipe are
    // closed, since the thread uses both.
    [[maybe_unused]] const auto written = ::write(m_wake[1], &end, 1);
    m_thread.join();
    xcb_disconnect(m_connection);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void StopKeyWatch::watch(QWidget* window) {
    if (!m_connection || !window)
        return;
    const auto id = static_cast<std::uint32_t>(window->winId());
    if (m_windows.contains(id))
        return;
    // This connection's own interest in the window's key presses; the toolkit's is its own.
    const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS;
    xcb_change_window_attributes(m_connection, id, XCB_CW_EVENT_MASK, &mask);
    // xcb buffers requests, so without the flush the server might not learn of the interest.
    xcb_flush(m_connection);
    m_windows.insert(id);
}

bool StopKeyWatch::isStopKeyPress(const void* event, bool watchedOnly) const {
    const auto* e = static_cast<const xcb_generic_event_t*>(event);
    // The top bit marks an event sent by another client: 0x82 & 0x7f = 2, still a key press.
    if ((e->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* key = static_cast<const xcb_key_press_event_t*>(event);
    return m_stopKeys.contains(key->detail) && (!watchedOnly || m_windows.contains(key->event));
}

void StopKeyWatch::run() {
    pollfd fds[2] = {{xcb_get_file_descriptor(m_connection), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    for (;;) {
        // Drained before each wait: events xcb has already queued would not make the socket
        // readable again.
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_connection)) {
            if (isStopKeyPress(e, false))
                ++m_seen;
            std::free(e);
        }
        if (xcb_connection_has_error(m_connection))
            return;
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
    }
}

bool StopKeyWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    // The message loop reads a press the thread has counted (or will): the two counts meet.
    if (type == "xcb_generic_event_t" && isStopKeyPress(message, true))
        ++m_read;
    // False lets the toolkit handle the press as usual.
    return false;
}

} // namespace platform
