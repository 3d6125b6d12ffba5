#pragma once
// Background priority as a per-thread nice value: on Linux the nice value belongs to the thread (its own
// task id), not to the whole process. An unprivileged process may raise it but never lower it again.

#include "Platform/ThreadPriority.h"

namespace tekstush {

class NiceThreadPriority final : public ThreadPriority {
public:
    // 10: a waking thread of nice 0 preempts the lowered ones at once, while they still take a tenth of a
    // processor that other work of nice 0 keeps busy.
    explicit NiceThreadPriority(int niceness = 10) : niceness_(niceness) {}

    bool lowerCurrentThread() override;

private:
    int niceness_;
};

}  // namespace tekstush
