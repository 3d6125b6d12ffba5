/*
 * Opens a listen-only key tap and hands over one key-down per session, skipping events marked as
 * own. The handover also posts the closing of the port to the main queue. A start made before that
 * task runs raises session_, so the task finds another number and leaves the port open.
 */
#include "Core/Selection/KeyboardEventTap.h"

#include "Core/Foundation/Log.h"

namespace tekstush {

void KeyboardEventTap::start() {
    ++session_;
    hasDelivered_ = false;
    if (port_) return;
    if (granted_ && !granted_()) return;
    std::weak_ptr<KeyboardEventTap> weak = shared_from_this();
    port_ = EventTapPort::make(taps_, EventTapPort::mask({InputEventType::keyDown}), EventTapPort::Options::listenOnly,
                               EventTapPort::RunLoopPlacement::mainRunLoop(), [weak](const InputEvent& event) {
                                   if (auto self = weak.lock()) return self->handle(event);
                                   return TapDecision::pass;
                               });
    if (!port_) {
        Log::tap.error("Keyboard tap could not be created");
        return;
    }
    port_->enable();
}

TapDecision KeyboardEventTap::handle(const InputEvent& event) {
    if (event.type == InputEventType::tapDisabledByTimeout || event.type == InputEventType::tapDisabledByUserInput) {
        // The system has switched the tap off, and no further key would arrive unless it is
        // enabled again.
        if (port_) port_->enable();
    } else if (event.type == InputEventType::keyDown && !event.own) {
        deliver(event.keyCode);
    }
    return TapDecision::pass;
}

void KeyboardEventTap::deliver(std::uint16_t keyCode) {
    if (!port_ || hasDelivered_) return;
    hasDelivered_ = true;
    const auto session = session_;
    // Closed on the next turn, not inside its own callback; a newer start keeps it open.
    main_->post([weak = weak_from_this(), session] {
        auto self = weak.lock();
        if (self && self->session_ == session) self->port_.reset();
    });
    if (!onKeyDown) return;
    // While this is set, stop() leaves the port alone, which would otherwise be destroyed from
    // within its own callback.
    delivering_ = true;
    onKeyDown(keyCode);
    delivering_ = false;
}

}  // namespace tekstush
