#pragma once

#include <sys/types.h>

// What the guard reads of the program it watches, and what it decides from that. Plain system
// calls only (async-signal-safe, no memory allocated): the fallback guard runs between a fork and
// an exit in a program with threads.
namespace platform::guard {

// Whether the process `pid` cannot run for now: stopped by a signal or a tracer, or frozen by a
// cgroup freezer (cgroup v2's cgroup.freeze, as `systemctl freeze` and `docker pause` write it,
// or cgroup v1's freezer.state). A frozen task's state letter is no help: it reads 'S' (v2) or
// 'D' (v1), as a task that merely waits does, so the freezer of its cgroup is read instead.
bool cannotRun(pid_t pid);

// When the guard puts the lines at key up while the program lives: the program has been unable
// to run with a line at key down for `boundUs`, or a PTT tail it announced is over and the program
// cannot run to end it itself. Times are microseconds on CLOCK_MONOTONIC; pure arithmetic, so
// that it can be tested without a process to stop.
class ReleaseRule {
public:
    explicit ReleaseRule(long long boundUs) : m_boundUs(boundUs) {}

    // The program's tail ends at `us` (0: no tail runs). Only a tail holds PTT until then: the
    // key is up, and nothing else the guard needs to know of holds a line.
    void setTailEnd(long long us) { m_tailEndUs = us; }
    long long tailEnd() const { return m_tailEndUs; }

    // What a look decides: nothing, or the lines at key up now because the program was unable
    // to run for the bound (it is told), or because its tail is over (as it would have done
    // itself; it is not told).
    enum class Release { None, Stopped, TailOver };
    // A look at `nowUs`: whether a guarded line is at key down or PTT on (`lineDown`), and
    // whether the program cannot run (`stopped`; read only when `lineDown`). Releases once per
    // stop: the next one comes after the program has run again or the lines have rested.
    Release look(long long nowUs, bool lineDown, bool stopped);

    // Milliseconds until the next look is due, at most `pollMs`: sooner when a tail ends first.
    int nextLookMs(long long nowUs, int pollMs) const;

    // How long after a tail's end a program that runs has to end it itself before the guard stops
    // looking for it closely.
    static constexpr long long kTailWatchUs = 1000000;
    // How often the guard looks while a tail that is over still holds PTT.
    static constexpr int kTailLookMs = 5;

private:
    long long m_boundUs;
    long long m_tailEndUs = 0;
    long long m_stoppedSinceUs = -1; // first look that found the program stopped with a line down
    bool m_released = false;         // already released during this stop
};

} // namespace platform::guard
