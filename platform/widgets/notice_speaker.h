#pragma once

#include <QString>

namespace platform {

// Puts short messages in front of the operator's screen reader as notifications, on the
// accessibility bus (AT-SPI), without going through the window: a screen reader reads a
// notification from the object that shows it, and the window's objects answer only when the
// message loop runs; while a send keys the line that is once a character, so a message read
// from the window is heard only after the send. The messages are kept by an accessible
// application of their own, with a connection and a thread of its own, that answers at once.
// Without an accessibility bus nothing is started and nothing is sent.
class NoticeSpeaker {
public:
    // The one speaker of the program, started with the first message.
    static NoticeSpeaker& instance();

    // Tells the message to the screen reader. Returns once a screen reader that keeps up has
    // read it (within 200 ms), at once where none does or it is behind; the first message
    // also waits for the connection to the bus (within a second). Empty texts are not told.
    // With `waitForReading` false it returns at once: for a message told while a send is under
    // way, whose next character must not wait.
    void tell(const QString& text, bool waitForReading = true);

    // Ends the thread and leaves the bus (at the program's end; also when never started).
    void stop();

    NoticeSpeaker(const NoticeSpeaker&) = delete;
    NoticeSpeaker& operator=(const NoticeSpeaker&) = delete;

private:
    NoticeSpeaker() = default;
    ~NoticeSpeaker();
    class Worker;
    Worker* m_worker = nullptr;
    bool m_failed = false;
};

} // namespace platform
