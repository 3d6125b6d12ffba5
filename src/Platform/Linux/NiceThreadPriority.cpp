#include "Platform/Linux/NiceThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace tekstush {

bool NiceThreadPriority::lowerCurrentThread() {
    const auto self = static_cast<id_t>(::gettid());
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, self);
    if (current == -1 && errno != 0) return false;
    // Never raises a thread someone lowered further already.
    if (current >= niceness_) return true;
    return ::setpriority(PRIO_PROCESS, self, niceness_) == 0;
}

}  // namespace tekstush
