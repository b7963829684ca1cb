#pragma once

// Runs the rest of the program in a session of its own, so that the scheduling it asks for to
// keep its keying speed (the nice value of its session's autogroup) is its own and never that of
// the shell or desktop session that started it; the session and its priority end with the
// program, however it ends.
//
// The starting process forks. The child leads a new session and returns from this call to run
// the program. The parent stays behind as the program's stand-in for whoever started it: it
// passes SIGTERM, SIGINT, SIGHUP and SIGQUIT on to the program, and SIGTSTP and SIGCONT, stopping
// with it; it waits for it and ends with its exit status, or by its signal (without a core dump of
// its own, which would take the place of the program's); it never returns. A signal ignored at
// start (nohup) stays ignored. Should the stand-in be killed, the program is
// sent SIGTERM and closes as on any other request to end.
//
// Does nothing when the process already leads its session, or when it cannot fork.
void continueInOwnSession();
