#pragma once

#include "Platform/ThreadPriority.h"

#include <mutex>
#include <thread>
#include <vector>

namespace tekstush {

// Records which threads asked to be lowered.
class FakeThreadPriority final : public ThreadPriority {
public:
    bool lowerCurrentThread() override {
        std::lock_guard guard(mutex_);
        lowered_.push_back(std::this_thread::get_id());
        return true;
    }
    std::vector<std::thread::id> lowered() const {
        std::lock_guard guard(mutex_);
        return lowered_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::thread::id> lowered_;
};

}  // namespace tekstush
