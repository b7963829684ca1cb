#pragma once

#include <QString>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

// A pseudo terminal standing in for a serial device: its slave side is the port. The master side
// closes with the object unless closed before. Terminal settings read or set through the master
// are the slave's.
struct PseudoTerminal {
    int master = -1;
    QString slave;
    PseudoTerminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            slave = QString::fromLocal8Bit(ptsname(master));
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    void closeMaster() {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    ~PseudoTerminal() { closeMaster(); }
};
