#pragma once
// Memory pressure from the kernel's pressure stall information: a trigger on the "some" line of
// /proc/pressure/memory fires when tasks stall on memory for 150 ms within a 2-second window (the window
// an unprivileged process may ask for). The trigger's descriptor is watched on the Qt event loop of the
// thread that asks, so no thread of its own is needed. Without the file, or where the kernel refuses the
// trigger, there are no reports.

#include "Platform/MemoryPressure.h"

#include <filesystem>
#include <string>

namespace tekstush {

class PsiMemoryPressure final : public MemoryPressure {
public:
    static constexpr long stallMicroseconds = 150000, windowMicroseconds = 2000000;

    explicit PsiMemoryPressure(std::filesystem::path file = "/proc/pressure/memory") : file_(std::move(file)) {}

    // Call on a thread that runs a Qt event loop (the main thread).
    std::unique_ptr<Watch> watch(std::function<void()> handler) override;

private:
    std::filesystem::path file_;
};

}  // namespace tekstush
