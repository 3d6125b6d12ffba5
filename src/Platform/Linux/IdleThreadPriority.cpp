#include "Platform/Linux/IdleThreadPriority.h"

#include <sched.h>
#include <unistd.h>

namespace tekstush {

bool IdleThreadPriority::lowerCurrentThread() {
    // Per thread: the policy belongs to the task id, not to the process.
    const pid_t self = ::gettid();
    if (::sched_getscheduler(self) == SCHED_IDLE) return true;
    const sched_param none{};
    return ::sched_setscheduler(self, SCHED_IDLE, &none) == 0;
}

}  // namespace tekstush
