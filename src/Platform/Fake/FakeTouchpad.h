#pragma once

#include "Platform/Touchpad.h"

#include <utility>

namespace tekstush {

// A touchpad the test touches: `touch` hands a frame to the reader as its thread would.
class FakeTouchpad final : public Touchpad {
public:
    TouchpadAccess start(FrameHandler onFrame) override {
        ++starts;
        if (access != TouchpadAccess::readable) return access;
        handler = std::move(onFrame);
        return access;
    }
    void stop() override { handler = nullptr; }
    bool isReading() const override { return handler != nullptr; }

    void touch(const TrackpadTouchFrame& frame) {
        if (handler) handler(frame);
    }
    // The device goes away.
    void unplug() { handler = nullptr; }

    TouchpadAccess access = TouchpadAccess::readable;
    FrameHandler handler;
    int starts = 0;
};

}  // namespace tekstush
