#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace platform {

// The signals that ask a program to end: SIGTERM, SIGINT (Ctrl+C), SIGHUP (its terminal closed)
// and SIGQUIT. Their handler only writes the signal's number into a pipe; the message loop reads
// it and calls `onSignal`, so the program ends through its own closing steps between two keyed
// characters, never inside one. SIGTSTP comes the same way, to stop the program between two
// characters. A signal that was ignored when the program started stays ignored.
class EndSignals : public QObject {
public:
    // Installs the handlers. Returns false when the pipe cannot be made (the signals then keep
    // their default action).
    static bool install();
    // Whether one of the signals has been caught. Read before a character is keyed: keystrokes
    // queued ahead of the message loop's turn to read the pipe must not key after the request.
    static bool caught();
    // The first end signal caught, or 0.
    static int caughtSignal();
    // Ends the process by `sig` with its default action and without a core dump (after the
    // closing steps; or in a stand-in whose program ended by `sig`). Plain system calls only.
    static void endBy(int sig);
    // The signals the handlers caught, read and handed to `onSignal` in the message loop, one
    // call for each. Signals caught before this object exists wait for it.
    explicit EndSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
    ~EndSignals() override;

private:
    void readSignals();
    std::function<void(int)> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace platform
