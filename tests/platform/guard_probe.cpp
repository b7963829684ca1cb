// A child for the guard test: opens a real serial device through the program's serial layer,
// holds LINE at key down as TUNE does (its control mode at disable), prints "held" and waits
// to be killed.
//
//   guard_probe DEVICE DTR|RTS

#include "platform/com_port.h"
#include "platform/serial_port_backend.h"

#include <cstdio>
#include <cstring>

#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const bool dtr = std::strcmp(argv[2], "DTR") == 0;
    platform::TComPort port(std::make_unique<platform::SerialPortBackend>());
    port.settings().port = QString::fromLocal8Bit(argv[1]);
    port.setKeyingLine(dtr ? keyer::KeyLine::DTR : keyer::KeyLine::RTS);
    if (!port.Open()) {
        std::puts("failed");
        return 1;
    }
    if (dtr) {
        port.settings().controlDTR = settings::DtrControl::Disable;
        port.applyControlDTR();
    } else {
        port.settings().controlRTS = settings::RtsControl::Disable;
        port.applyControlRTS();
    }
    std::puts("held");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
