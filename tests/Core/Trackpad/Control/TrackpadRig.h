#pragma once
// A trackpad whose fingers and button presses the test scripts, with the main queue and the clock in
// the test's hands.

#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Time.h"
#include "Platform/Fake/FakeEventTaps.h"
#include "Platform/Fake/FakeTouchpad.h"
#include "Platform/KeyPoster.h"

#include <memory>

namespace tekstush::testing {

struct TrackpadRig {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>(clock.get());
    std::shared_ptr<FakeEventTaps> taps = std::make_shared<FakeEventTaps>();
    std::shared_ptr<FakeTouchpad> touchpad = std::make_shared<FakeTouchpad>();

    // 380 x 244 points: the corners reach 15 mm in, the top-centre zone 10 mm down.
    void touch(std::vector<TouchPoint> touches) { touchpad->touch({std::move(touches), 380, 244, clock->uptime()}); }
    // A button event at a pointer position, as the click tap hears it; true when swallowed.
    bool button(InputEventType type, double x = 200, double y = 300, std::uint64_t flags = 0) {
        InputEvent event;
        event.type = type;
        event.x = x;
        event.y = y;
        event.flags = flags;
        using T = InputEventType;
        event.buttonNumber = type == T::rightMouseDown || type == T::rightMouseUp || type == T::rightMouseDragged   ? 1
                             : type == T::otherMouseDown || type == T::otherMouseUp || type == T::otherMouseDragged ? 2
                                                                                                                    : 0;
        return taps->send(event) == TapDecision::swallow;
    }
    // A left click where the fingers are now: press, release.
    std::pair<bool, bool> click(double x = 200, double y = 300) {
        const bool press = button(InputEventType::leftMouseDown, x, y);
        const bool release = button(InputEventType::leftMouseUp, x, y);
        return {press, release};
    }
    FakeEventTaps::Tap& clickTap() { return *taps->taps.back(); }
};

inline constexpr TouchPoint bottomRight{0.97, 0.03}, topCenter{0.5, 0.97}, middle{0.5, 0.5};

}  // namespace tekstush::testing
