#pragma once
// The touchpad's event device: found among the input devices and read on a thread of its own through
// libevdev, which restores the device's state after the kernel dropped events; its contacts are
// decoded into frames. Reading input devices takes the input group: without it a touchpad may be there
// but cannot be read, which the finder tells apart from having none.

#include "Core/App/TrackpadTouchFrame.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

namespace tekstush {

class EvdevTouchpad {
public:
    enum class Access { readable, notPermitted, none };
    struct Found {
        Access access = Access::none;
        std::filesystem::path path;  // the readable touchpad
    };
    // The first touchpad among the event devices in `directory`. notPermitted: none could be read
    // while some event device could not be opened for want of permission.
    static Found find(const std::filesystem::path& directory = "/dev/input");

    // Frames come on the reader's thread; their time is the monotonic clock's, in seconds.
    using FrameHandler = std::function<void(const TrackpadTouchFrame&)>;
    explicit EvdevTouchpad(FrameHandler onFrame);
    ~EvdevTouchpad();
    EvdevTouchpad(const EvdevTouchpad&) = delete;
    EvdevTouchpad& operator=(const EvdevTouchpad&) = delete;

    // Opens the touchpad and starts reading it; false when it is no touchpad or cannot be read.
    bool start(const std::filesystem::path& device);
    // Ends the reading; no frame comes once it returns.
    void stop();
    bool isRunning() const { return thread_.joinable(); }
    // Running and not ended by the device going away or failing.
    bool isReading() const { return reading_; }

private:
    void run(int device, int wake);

    FrameHandler onFrame_;
    std::thread thread_;
    std::atomic<bool> reading_{false};
    int wake_ = -1;
};

}  // namespace tekstush
