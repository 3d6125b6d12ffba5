#pragma once
// The touchpad as the trackpad taps read it: the first touchpad among the input devices, read through
// libevdev. Looking for it opens every event device, so after a failed look the answer is kept for a
// while instead of looking again at every try (a touchpad plugged in is found within that while).

#include "Platform/Linux/EvdevTouchpad.h"
#include "Platform/Touchpad.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace tekstush {

class LinuxTouchpad final : public Touchpad {
public:
    static constexpr std::chrono::seconds lookAgainAfter{10};

    explicit LinuxTouchpad(std::filesystem::path devices = "/dev/input");
    ~LinuxTouchpad() override;

    TouchpadAccess start(FrameHandler onFrame) override;
    void stop() override;
    bool isReading() const override;

private:
    std::filesystem::path devices_;
    mutable std::mutex mutex_;
    std::unique_ptr<EvdevTouchpad> reader_;
    std::optional<std::chrono::steady_clock::time_point> lastFailedLook_;
    TouchpadAccess lastFailure_ = TouchpadAccess::none;
};

}  // namespace tekstush
