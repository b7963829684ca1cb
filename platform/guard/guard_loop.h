#pragma once

#include <sys/types.h>

// The keying-line guard's own loop, shared by the guard program and by the fallback that runs it
// in the forked process itself. Plain system calls only (async-signal-safe): the fallback runs
// between a fork and an exit in a program with threads.
namespace platform::guard {

// Bytes from the program to the guard: which lines to put at key up, and which of them key down
// when asserted (otherwise key down is the line cleared).
constexpr unsigned char kDtr = 0x01;
constexpr unsigned char kRts = 0x02;
constexpr unsigned char kDtrKeysAsserted = 0x04;
constexpr unsigned char kRtsKeysAsserted = 0x08;
// The port is being closed in order: end without touching the lines.
constexpr unsigned char kStop = 0x80;

// Byte from the guard to the program: the program was stopped with a line at key down for longer
// than kStoppedBoundMs, and the guard put it at key up.
constexpr unsigned char kReleasedWhileStopped = 'R';
constexpr int kStoppedBoundMs = 1000;
// How often the guard looks whether the program is stopped.
constexpr int kStoppedPollMs = 50;

// The descriptors the guard program finds at start.
constexpr int kPortFd = 3;
constexpr int kSocketFd = 4;

// Its name in the process list: nothing of the program's name or path, so that a kill aimed at
// the program (pkill -f, killall) leaves the guard to do its work.
constexpr char kProcessName[] = "cw-keying-guard";

// Waits on `socket` for line bytes until the program ends (end of file), then puts the lines at
// key up; while the program `program` is stopped (SIGSTOP, a debugger) with a guarded line at key
// down for longer than the bound, puts them at key up too and tells the program. Returns when the
// program has ended or asked the guard to stop.
void run(int port, int socket, pid_t program, unsigned char lines);

} // namespace platform::guard
