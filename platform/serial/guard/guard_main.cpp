// The keying-line guard as a program of its own, executed by the serial layer right after it
// forks: the port on descriptor 3, the program's socket on 4. Executed rather than left as a copy
// of the program, so that its command line and name are its own.

#include "platform/serial/guard/guard_loop.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

int main() {
    // Started without the port or the socket, it could guard nothing nor hear the program end.
    if (::fcntl(platform::guard::kPortFd, F_GETFD) < 0 ||
        ::fcntl(platform::guard::kSocketFd, F_GETFD) < 0)
        return platform::guard::kSetupFailedStatus;
    ::prctl(PR_SET_NAME, platform::guard::kProcessName, 0, 0, 0);
    platform::guard::run(platform::guard::kPortFd, platform::guard::kSocketFd, ::getppid(), 0);
    return 0;
}
