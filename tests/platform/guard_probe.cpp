// A child for the guard tests: opens a real serial device through the program's serial layer,
// holds LINE at key down as TUNE does (its control mode at the key-down level), prints "held" and
// runs an event loop. It prints what the guard reports ("restarted", "unprotected", "released")
// and, on the line "close" on its standard input, closes the port in order and prints "closed".
// It ends when its standard input ends.
// With "asserted" key down is the line asserted; with "rest" the line is not held but left at
// rest after the open, and the probe prints "open" instead of "held". With "tail" LINE is the PTT
// line and the other one keys: one element is keyed with no lead and a tail of 300 ms, and the
// probe prints "tail" and the time the tail ends (microseconds on the monotonic clock). A limit,
// set just before the port is opened, makes the system short of what a guard needs: "nofile=N"
// allows N open descriptors, "noprocess" no new process (not for root, whom the limit does not
// bind). A guard that cannot be started is told: "not started".
//
//   guard_probe DEVICE DTR|RTS [cleared|asserted] [hold|rest|tail] [nofile=N|noprocess]

#include "platform/serial/com_port.h"
#include "platform/serial/serial_port_backend.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>
#include <unistd.h>

namespace {

void say(const char* text) {
    std::puts(text);
    std::fflush(stdout);
}

// Sets the limit named by `text` (see above); false for an unknown one.
bool setLimit(const char* text) {
    rlimit limit{};
    if (std::strncmp(text, "nofile=", 7) == 0) {
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = std::strtoul(text + 7, nullptr, 10);
        return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    if (std::strcmp(text, "noprocess") == 0) {
        ::getrlimit(RLIMIT_NPROC, &limit);
        limit.rlim_cur = 0;
        return ::setrlimit(RLIMIT_NPROC, &limit) == 0;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 6)
        return 2;
    // Start with only the standard descriptors, as a program started from a shell does, so that
    // a descriptor limit leaves the same room whatever the test's own runner holds open (flock's
    // lock, say).
    ::close_range(3, ~0U, 0);
    const bool asserted = argc > 3 && std::strcmp(argv[3], "asserted") == 0;
    const bool rest = argc > 4 && std::strcmp(argv[4], "rest") == 0;
    const bool tail = argc > 4 && std::strcmp(argv[4], "tail") == 0;
    QCoreApplication app(argc, argv);
    const bool dtr = std::strcmp(argv[2], "DTR") == 0;
    platform::TComPort port(std::make_unique<platform::SerialPortBackend>());
    port.setGuardReport([](platform::GuardEvent event) {
        switch (event) {
        case platform::GuardEvent::Restarted:
            say("restarted");
            break;
        case platform::GuardEvent::Unprotected:
            say("unprotected");
            break;
        case platform::GuardEvent::NotStarted:
            say("not started");
            break;
        case platform::GuardEvent::ReleasedWhileStopped:
            say("released");
            break;
        }
    });
    port.settings().port = QString::fromLocal8Bit(argv[1]);
    const keyer::KeyLine line = dtr ? keyer::KeyLine::DTR : keyer::KeyLine::RTS;
    const keyer::KeyLine keyLine = !tail ? line : (dtr ? keyer::KeyLine::RTS : keyer::KeyLine::DTR);
    port.setKeyingLine(keyLine);
    if (tail) {
        port.lines().setPttLine(line);
        port.lines().setPttTimes(std::chrono::milliseconds(0), std::chrono::milliseconds(300));
    }
    if (asserted)
        port.setKeyDownLevel(settings::KeyDownLevel::Asserted);
    if (argc > 5 && !setLimit(argv[5])) {
        say("no limit");
        return 2;
    }
    if (!port.Open()) {
        say("failed");
        return 1;
    }
    if (tail) {
        platform::KeyingLines& lines = port.lines();
        lines.beginSend(platform::KeyingLines::kOperator);
        lines.setKey(keyLine, true);
        lines.setKey(keyLine, false);
        lines.lastKeyUp();
        lines.endSend();
        const auto end = std::chrono::duration_cast<std::chrono::microseconds>(
            lines.tailEnd().time_since_epoch());
        std::printf("tail %lld\n", static_cast<long long>(end.count()));
        std::fflush(stdout);
    } else if (!rest) {
        port.lines().holdKey(platform::KeyingLines::kOperator, keyLine);
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0) {
            QCoreApplication::quit(); // the port closes in order on the way out
            return;
        }
        if (std::strncmp(line, "close", 5) == 0) {
            // As Exit does: the hold ends, then the port closes.
            port.lines().releaseTune(platform::KeyingLines::kOperator);
            port.Close();
            say("closed");
        }
    });
    if (!tail)
        say(rest ? "open" : "held");
    return QCoreApplication::exec();
}
