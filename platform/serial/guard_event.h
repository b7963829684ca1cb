#pragma once

namespace platform {

// What the guard tells the program, between two characters, through the message loop.
enum class GuardEvent {
    // The guard ended on its own (killed, say) and a new one watches the lines.
    Restarted,
    // The guard ended and no new one could be started: an abrupt end of the program would leave
    // the lines where they are.
    Unprotected,
    // No guard could be started when the port was opened (no process or descriptor to be had):
    // an abrupt end of the program would leave the lines where they are.
    NotStarted,
    // The program was stopped (SIGSTOP, a debugger) or frozen (a cgroup freezer) with a line at
    // key down for longer than the guard allows, and the guard put the lines at key up.
    ReleasedWhileStopped,
};

} // namespace platform
