/*
 * Keeps one listen-only tap on the main run loop and turns its raw events into MouseEventInfo for
 * onEvent. Calling start again is harmless: an enabled tap is kept and a disabled one is replaced.
 * The system's notices that it disabled the tap come through handle as well, which answers them by
 * enabling the port again.
 */
#include "Core/Selection/MouseEventTap.h"

#include "Core/Foundation/Log.h"

#include <optional>

namespace tekstush {

namespace {

// Right and other buttons share otherDown. A type without a mapping gives nullopt, so handle
// passes it on without calling onEvent.
std::optional<MouseEventInfo::Kind> kindOf(InputEventType type) {
    switch (type) {
        case InputEventType::leftMouseDown:
            return MouseEventInfo::Kind::leftDown;
        case InputEventType::leftMouseUp:
            return MouseEventInfo::Kind::leftUp;
        case InputEventType::rightMouseDown:
        case InputEventType::otherMouseDown:
            return MouseEventInfo::Kind::otherDown;
        case InputEventType::scrollWheel:
            return MouseEventInfo::Kind::scroll;
        default:
            return std::nullopt;
    }
}

}  // namespace

bool MouseEventTap::start() {
    // A port can exist and still be disabled, so isRunning() alone would not show that events
    // arrive.
    if (port_ && port_->isEnabled()) return true;
    if (port_) stop();
    using T = InputEventType;
    const auto mask =
        EventTapPort::mask({T::leftMouseDown, T::leftMouseUp, T::rightMouseDown, T::otherMouseDown, T::scrollWheel});
    std::weak_ptr<MouseEventTap*> weak = self_;
    auto port = EventTapPort::make(taps_, mask, EventTapPort::Options::listenOnly,
                                   EventTapPort::RunLoopPlacement::mainRunLoop(), [weak](const InputEvent& event) {
                                       if (auto self = weak.lock()) return (*self)->handle(event);
                                       return TapDecision::pass;
                                   });
    if (!port) {
        Log::tap.error("Event tap could not be created — Accessibility permission missing?");
        return false;
    }
    // Stored before it is enabled, because reenable does nothing while port_ is null and a
    // disabling notice would then go unanswered.
    port_ = std::move(port);
    port_->enable();
    Log::tap.info("Event tap started");
    return true;
}

void MouseEventTap::stop() {
    if (port_) port_->invalidate();
    port_.reset();
    Log::tap.info("Event tap stopped");
}

void MouseEventTap::reenable() {
    if (!port_) return;
    port_->enable();
    Log::tap.notice("Event tap re-enabled after being disabled by the system");
}

TapDecision MouseEventTap::handle(const InputEvent& event) {
    if (event.type == InputEventType::tapDisabledByTimeout || event.type == InputEventType::tapDisabledByUserInput) {
        reenable();
        return TapDecision::pass;
    }
    const auto kind = kindOf(event.type);
    if (kind && onEvent) onEvent(MouseEventInfo{*kind, {event.x, event.y}, event.clickCount, event.flags});
    return TapDecision::pass;
}

}  // namespace tekstush
