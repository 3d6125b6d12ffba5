#pragma once
// Background priority as the idle scheduling policy: the kernel lets any thread of the normal policy that
// wakes take the processor from an idle-policy one at once, whatever the nice values, so a caller waiting
// on a budget wakes on time even with every core busy with the model. The price: beside other busy
// programs of the normal policy the lowered threads get next to nothing, so the model's answers wait
// until the processor is free.

#include "Platform/ThreadPriority.h"

namespace tekstush {

class IdleThreadPriority final : public ThreadPriority {
public:
    bool lowerCurrentThread() override;
};

}  // namespace tekstush
