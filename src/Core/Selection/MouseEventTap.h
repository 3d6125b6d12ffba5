#pragma once
// Every left press and release, other presses and scrolls of the session, heard without changing
// them and handed to the selection coordinator on the main thread.

#include "Core/Foundation/Geometry.h"
#include "Core/System/EventTapPort.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace tekstush {

struct MouseEventInfo {
    enum class Kind { leftDown, leftUp, otherDown, scroll };
    Kind kind = Kind::leftDown;
    Point location;               // global, top-left origin
    std::int64_t clickCount = 0;  // 1 single, 2 double, 3 triple...
    std::uint64_t flags = 0;      // KeyEventFlags held

    bool operator==(const MouseEventInfo&) const = default;
};

class MouseEventTap {
public:
    explicit MouseEventTap(EventTaps& taps) : taps_(taps) {}
    MouseEventTap(const MouseEventTap&) = delete;
    MouseEventTap& operator=(const MouseEventTap&) = delete;

    // Set by the owner before the first start; called on the main thread.
    std::function<void(const MouseEventInfo&)> onEvent;

    // True when a tap is installed and enabled afterwards; false when the system refused it.
    bool start();
    void stop();
    bool isRunning() const { return port_ != nullptr; }
    bool isEnabled() const { return port_ && port_->isEnabled(); }

private:
    void reenable();
    TapDecision handle(const InputEvent& event);

    EventTaps& taps_;
    std::unique_ptr<EventTapPort> port_;
    // Callbacks hold this weakly: a tap that outlives its owner passes events untouched.
    std::shared_ptr<MouseEventTap*> self_ = std::make_shared<MouseEventTap*>(this);
};

}  // namespace tekstush
