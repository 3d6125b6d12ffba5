#pragma once
// The scheduling priority of threads that do background work (the language model's inference), so that
// the threads a user waits for (the typing road, a caller waiting for an answer with a time budget) get the
// processor first when both want it.

namespace tekstush {

class ThreadPriority {
public:
    virtual ~ThreadPriority() = default;
    // Lowers the calling thread's priority for the rest of its life; false when the system refuses. A
    // lowered thread still runs at full speed on an otherwise idle processor.
    virtual bool lowerCurrentThread() = 0;
};

}  // namespace tekstush
