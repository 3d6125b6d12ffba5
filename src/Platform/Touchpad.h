#pragma once
// The touchpad's touches as they happen: every change of the fingers on it gives a frame, on a thread
// of the reader's own.

#include "Core/App/TrackpadTouchFrame.h"

#include <functional>

namespace tekstush {

class Touchpad {
public:
    using FrameHandler = std::function<void(const TrackpadTouchFrame&)>;
    virtual ~Touchpad() = default;
    // Starts reading the touchpad, handing every frame to `onFrame` on the reader's thread; frame times
    // are seconds of the monotonic clock (`Clock::uptime`). Answers whether it reads, and if not why.
    virtual TouchpadAccess start(FrameHandler onFrame) = 0;
    // Ends the reading; no frame comes once it returns.
    virtual void stop() = 0;
    // Started and still reading (a touchpad unplugged ends the reading).
    virtual bool isReading() const = 0;
};

}  // namespace tekstush
