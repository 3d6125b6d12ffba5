#pragma once
// The system's reports that memory runs short, so that a large cache can be dropped at once.

#include <functional>
#include <memory>

namespace tekstush {

class MemoryPressure {
public:
    // Reports stop when the watch goes.
    class Watch {
    public:
        virtual ~Watch() = default;
    };

    virtual ~MemoryPressure() = default;
    // Calls `handler`, on any thread, each time the system reports pressure; none when this system gives no
    // such reports.
    virtual std::unique_ptr<Watch> watch(std::function<void()> handler) = 0;
};

}  // namespace tekstush
