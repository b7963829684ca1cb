#pragma once

#include <sys/types.h>

// What the guard reads of the program it watches. Plain system calls only (async-signal-safe, no
// memory allocated): the fallback guard runs between a fork and an exit in a program with threads.
namespace platform::guard {

// Whether the process `pid` cannot run for now: stopped by a signal or a tracer, or frozen by a
// cgroup freezer (cgroup v2's cgroup.freeze, as `systemctl freeze` and `docker pause` write it,
// or cgroup v1's freezer.state). A frozen task's state letter is no help: it reads 'S' (v2) or
// 'D' (v1), as a task that merely waits does, so the freezer of its cgroup is read instead.
bool cannotRun(pid_t pid);

} // namespace platform::guard
