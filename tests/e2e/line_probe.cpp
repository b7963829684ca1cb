// Prints "<seconds> <DTR> <RTS> <HUPCL>" each time the modem lines of a serial device or its
// hang-up-on-close flag change, sampling every millisecond, until killed. Exits with 77 when the
// device cannot be read.
// The device is opened before the program under test: every open of a tty raises DTR and RTS.
// The terminal settings (and so HUPCL) are shared by every descriptor of the device, so this
// reads the flag the program under test set.

#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* device = argc > 1 ? argv[1] : "/dev/ttyS0";
    const int fd = ::open(device, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    int bits = 0;
    if (fd < 0 || ::ioctl(fd, TIOCMGET, &bits) != 0)
        return 77;
    const auto start = std::chrono::steady_clock::now();
    // The wall-clock time of second 0 of the log, on standard error, so that a script can place
    // its own actions (a kill, say) on the log's time line.
    const auto wall = std::chrono::duration<double>(
        std::chrono::system_clock::now().time_since_epoch());
    std::fprintf(stderr, "%.6f\n", wall.count());
    int last = -1;
    for (;;) {
        termios t{};
        if (::ioctl(fd, TIOCMGET, &bits) != 0 || ::tcgetattr(fd, &t) != 0)
            return 1;
        const int state = ((bits & TIOCM_DTR) ? 1 : 0) | ((bits & TIOCM_RTS) ? 2 : 0) |
                          ((t.c_cflag & HUPCL) ? 4 : 0);
        if (state != last) {
            const double s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("%.3f %d %d %d\n", s, state & 1, (state >> 1) & 1, (state >> 2) & 1);
            std::fflush(stdout);
            last = state;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
