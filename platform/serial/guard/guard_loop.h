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
// A PTT tail: this byte, then 8 bytes (least significant first) of the time its tail ends, in
// microseconds on CLOCK_MONOTONIC, or 0 when no tail runs. While a tail runs the key is up and
// only the tail holds PTT on: should the program be unable to run at its end, the guard puts the
// lines at rest then, not a bound later.
constexpr unsigned char kTailEnd = 0x40;
constexpr int kTailEndBytes = 8;

// Bytes from the guard to the program: the guard runs and watches (its first byte); and the
// program was stopped or frozen with a line at key down for longer than kStoppedBoundMs, and the
// guard put it at key up.
constexpr unsigned char kReady = 'G';
constexpr unsigned char kReleasedWhileStopped = 'R';
// The program was unable to run at the end of its tail, and the guard put PTT off then, as the
// program would have: nothing it keyed was cut, but the lines are not where it last put them.
constexpr unsigned char kTailEnded = 'P';
constexpr int kStoppedBoundMs = 1000;
// How often the guard looks whether the program is stopped.
constexpr int kStoppedPollMs = 50;

// The descriptors the guard program finds at start.
constexpr int kPortFd = 3;
constexpr int kSocketFd = 4;

// The guard's exit status when its descriptors could not be set up (a descriptor limit, say): it
// then guards nothing, and says so by ending at once rather than by running on.
constexpr int kSetupFailedStatus = 121;

// Its name in the process list: nothing of the program's name or path, so that a kill aimed at
// the program (pkill -f, killall) leaves the guard to do its work.
constexpr char kProcessName[] = "cw-keying-guard";

// Tells the program that the guard runs, then waits on `socket` for line bytes until the program
// ends (end of file), then puts the lines at key up; while the program `program` cannot run
// (stopped by SIGSTOP or a debugger, or frozen by a cgroup freezer) with a guarded line at key
// down for longer than the bound, or at the end of a PTT tail it announced, puts them at key up
// too and tells the program. Returns when the
// program has ended or asked the guard to stop.
void run(int port, int socket, pid_t program, unsigned char lines);

} // namespace platform::guard
