// Presses "paddle contacts" on the first UART through its loopback mode (DCD and RI read back
// from OUT2 and OUT1) for an end-to-end script, which must start this before the program: every
// open of a tty raises DTR and RTS.
//
// Prints "ready" once the port reads back in loopback ("skip: <why>" and exit 77 where it does
// not), then reads commands from standard input, one a line:
//   dcd 1 | dcd 0 | ri 1 | ri 0   the contact closed (asserted) or opened, and "at <s>" printed:
//                                 the wall-clock time of the change in seconds
//   hold <ms>                     keeps the contacts as they are for <ms> (the timeline's own
//                                 durations)
//   restore                       loopback off, OUT1 off, OUT2 on; prints "restored <status>"
// At the end of the input the port is restored too.

#include "uart_loopback.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

void printNow() {
    const auto wall =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch());
    std::printf("at %.6f\n", wall.count());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    UartLoopback loop(argc > 1 ? argv[1] : "/dev/ttyS0");
    if (!loop.ok()) {
        std::printf("skip: %s\n", loop.why().toLocal8Bit().constData());
        return 77;
    }
    loop.setDcd(false);
    loop.setRi(false);
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        long value = 0;
        in >> command >> value;
        if (command == "dcd") {
            loop.setDcd(value != 0);
            printNow();
        } else if (command == "ri") {
            loop.setRi(value != 0);
            printNow();
        } else if (command == "hold") {
            std::this_thread::sleep_for(std::chrono::milliseconds(value));
        } else if (command == "restore") {
            loop.restore();
            // The status word read back: TIOCM_LOOP (0x8000) is clear once loopback is off.
            std::printf("restored %d\n", loop.status());
            std::fflush(stdout);
        }
    }
    loop.restore();
    return 0;
}
