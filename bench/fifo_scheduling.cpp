#include "bench/fifo_scheduling.h"

#include <pthread.h>
#include <sched.h>

namespace bench {
namespace {

bool setFifo(int priority) {
    sched_param param{};
    param.sched_priority = priority;
    // A child started meanwhile gets the ordinary policy.
    return pthread_setschedparam(pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

// Back to time sharing; the thread's nice value is kept.
void setTimeSharing() {
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
}

} // namespace

int grantedFifoPriority() {
    for (int priority = kFifoPriority; priority >= 1; --priority) {
        if (setFifo(priority)) {
            setTimeSharing();
            return priority;
        }
    }
    return 0;
}

FifoScope::FifoScope(int priority) {
    if (priority > 0)
        m_raised = setFifo(priority);
}

FifoScope::~FifoScope() {
    if (m_raised)
        setTimeSharing();
}

} // namespace bench
