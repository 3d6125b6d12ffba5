#pragma once
// The one way the program installs an event tap: the port creates, places, enables and tears down;
// callbacks, event masks and re-enabling belong to its owners.

#include "Platform/EventTap.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tekstush {

class EventTapPort {
public:
    // Where the callback runs: on the main queue, or on a thread of the given name.
    struct RunLoopPlacement {
        static RunLoopPlacement mainRunLoop() { return {}; }
        static RunLoopPlacement thread(std::string name) { return {std::move(name)}; }
        std::optional<std::string> threadName;
    };
    // `defaultTap` may hold and swallow the keys and buttons in `holds`; `listenOnly` only hears.
    enum class Options { defaultTap, listenOnly };

    // Nothing when the system refuses the tap. The new tap is not yet enabled. Main thread.
    static std::unique_ptr<EventTapPort> make(EventTaps& taps, std::uint64_t events, Options options,
                                              const RunLoopPlacement& runLoop, EventTaps::Callback callback,
                                              std::vector<TapHold> holds = {});

    bool isEnabled() const { return tap_->isEnabled(); }
    bool isOnOrReportingOff() const { return tap_->isOnOrReportingOff(); }
    // Right after creation, and again from the callback when it hears the tap was disabled.
    void enable() { tap_->enable(); }
    // Stops the tap and ends its thread; the port is not used again. Destroying the port does the same.
    void invalidate() { tap_->invalidate(); }
    // What a default tap holds from now on; any thread.
    void setHolds(std::vector<TapHold> holds) { tap_->setHolds(std::move(holds)); }
    double lastKeyPressTime() const { return tap_->lastKeyPressTime(); }
    bool catchUpOnKeyPresses(double timeout) { return tap_->catchUpOnKeyPresses(timeout); }
    bool swallowIfNothingPressedAfter(std::uint64_t heldID, double timestamp) {
        return tap_->swallowIfNothingPressedAfter(heldID, timestamp);
    }
    std::function<void()> releaser(std::uint64_t heldID) const { return tap_->releaser(heldID); }
    bool changeWhileHeld(std::uint64_t heldID, const std::function<void()>& change, std::function<void()> undo) {
        return tap_->changeWhileHeld(heldID, change, std::move(undo));
    }
    std::optional<std::uint64_t> holdKeyboard(double timestamp) { return tap_->holdKeyboard(timestamp); }

    // The event mask of a list of event types: bit n for type n; types numbered 64 and above (the
    // tap-disabled reports) add nothing.
    static std::uint64_t mask(std::initializer_list<InputEventType> types);

private:
    explicit EventTapPort(std::unique_ptr<EventTap> tap) : tap_(std::move(tap)) {}
    std::unique_ptr<EventTap> tap_;
};

}  // namespace tekstush
