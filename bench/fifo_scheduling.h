#pragma once

// Real-time FIFO scheduling of the calling thread for the length of one keyed character, for
// bench_keying's comparison with the nice value the program asks for (the program itself does
// not use it: the kernel's fair server takes 50 ms of every second from a real-time thread, a
// whole unit at most speeds).

namespace bench {

// The real-time priority asked for: above every time-shared program, below the kernel's
// interrupt threads (50).
constexpr int kFifoPriority = 10;

// The highest FIFO priority up to kFifoPriority that the system grants the calling thread now
// (RLIMIT_RTPRIO may grant less), tried and given back at once; 0 when none is granted.
int grantedFifoPriority();

// For its lifetime the calling thread runs SCHED_FIFO at `priority` (0: unchanged); then it
// returns to time sharing with its nice value.
class FifoScope {
public:
    explicit FifoScope(int priority);
    ~FifoScope();
    FifoScope(const FifoScope&) = delete;
    FifoScope& operator=(const FifoScope&) = delete;

private:
    bool m_raised = false;
};

} // namespace bench
