/*
 * Feeds touchpad frames and mouse button events into one press tracker, and passes what it
 * recognises to the callbacks. Frames and button events arrive separately, so the tracker and the
 * pointer position are used under stateMutex_; the click port and the running flags have
 * portsMutex_. Results are posted to the main queue once the state lock is released. Starting
 * needs a readable touchpad before the click tap is made, and stopping ends both sources before
 * the tracker is dropped.
 */
#include "Core/Trackpad/Control/TrackpadEventTap.h"

#include "Core/Foundation/Log.h"
#include "Core/System/EventTapPort.h"
#include "Platform/KeyPoster.h"

#include <cmath>

namespace tekstush {

namespace {

constexpr std::uint64_t gestureBlockingModifiers =
    KeyEventFlags::shift | KeyEventFlags::super | KeyEventFlags::alt | KeyEventFlags::ctrl;

const char* failureText(TouchpadAccess access) {
    switch (access) {
        case TouchpadAccess::notPermitted:
            return "Trackpad tap creation failed — the touchpad cannot be read (not in the input group?)";
        case TouchpadAccess::none:
            return "Trackpad tap creation failed — no touchpad";
        default:
            return "Trackpad tap creation failed";
    }
}

}  // namespace

// The callbacks are shared so that a task already posted can still use them after this object is
// gone.
TrackpadEventTap::TrackpadEventTap(Dependencies dependencies, Callbacks callbacks)
    : d_(std::move(dependencies)), callbacks_(std::make_shared<const Callbacks>(std::move(callbacks))) {}

// Both event sources hold handlers that capture this, so they have to end before the members do.
TrackpadEventTap::~TrackpadEventTap() {
    stop();
}

// Taking the lock once for all settings means a frame or press sees either the old set or the new
// one, never a mixture. The taps need no restart.
void TrackpadEventTap::configure(const Configuration& configuration) {
    std::lock_guard lock(stateMutex_);
    presses_.detector.fingerCount = configuration.fingerCount;
    presses_.detector.zones = configuration.zones;
    presses_.detector.layout = configuration.layout;
    presses_.cyclerZones = configuration.cyclerZones;
    previewsTouches_ = configuration.previewsTouches;
}

bool TrackpadEventTap::isRunning() const {
    std::lock_guard lock(portsMutex_);
    return clickPort_ && touchRunning_;
}

bool TrackpadEventTap::start(bool swallowsClicks) {
    {
        // A lock that can be released early, because stop() takes the same mutex.
        std::unique_lock lock(portsMutex_);
        if (clickPort_ || touchRunning_) {
            // Starting again in the same mode is a no-op only while the port is enabled and the
            // touchpad is being read. A disabled port, a touchpad no longer read or a changed
            // click mode leads to a full stop and a new start.
            if (clickPort_ && clickPort_->isEnabled() && touchRunning_ && d_.touchpad->isReading() &&
                isActive_ == swallowsClicks)
                return true;
            lock.unlock();
            stop();
        }
    }

    access_ = d_.touchpad->start([this](const TrackpadTouchFrame& frame) { touches(frame); });
    if (access_ != TouchpadAccess::readable) {
        // Tried again at every refresh: said once until it changes.
        if (reportedAccess_ != access_) {
            // Most computers have no touchpad: that is no error.
            if (access_ == TouchpadAccess::none)
                Log::tap.notice("{}", failureText(access_));
            else
                Log::tap.error("{}", failureText(access_));
        }
        reportedAccess_ = access_;
        return false;
    }
    // Forgotten on success, so that a later failure is logged even if it is the same as the last
    // one.
    reportedAccess_.reset();

    using T = InputEventType;
    // A touchpad that clicks by finger count presses the middle button for three fingers: the fingers
    // decide what a press of any of the three buttons is.
    const auto mask = swallowsClicks
                          ? EventTapPort::mask({T::leftMouseDown, T::rightMouseDown, T::otherMouseDown,
                                                T::leftMouseDragged, T::rightMouseDragged, T::otherMouseDragged,
                                                T::leftMouseUp, T::rightMouseUp, T::otherMouseUp})
                          : EventTapPort::mask({T::leftMouseDown, T::rightMouseDown, T::otherMouseDown});
    std::vector<TapHold> holds;
    if (swallowsClicks)
        holds = {{TapHold::Kind::button, 0, std::nullopt},
                 {TapHold::Kind::button, 1, std::nullopt},
                 {TapHold::Kind::button, 2, std::nullopt}};
    std::shared_ptr<EventTapPort> port = EventTapPort::make(
        *d_.taps, mask, swallowsClicks ? EventTapPort::Options::defaultTap : EventTapPort::Options::listenOnly,
        EventTapPort::RunLoopPlacement::thread(clickThread), [this](const InputEvent& event) { return click(event); },
        std::move(holds));
    if (!port) {
        // touchRunning_ is not set yet, so a later stop() would not end the reading started above.
        d_.touchpad->stop();
        Log::tap.error("Trackpad tap creation failed — the click tap was refused");
        return false;
    }

    TrackpadPresses::Outcome dropped;
    {
        std::lock_guard lock(stateMutex_);
        presses_.swallowsClicks = swallowsClicks;
        // Frames may have reached the tracker since the touchpad was started, before the click
        // mode was set.
        dropped = presses_.drop(false);
    }
    deliver(dropped);
    {
        std::lock_guard lock(portsMutex_);
        clickPort_ = port;
        touchRunning_ = true;
        isActive_ = swallowsClicks;
    }
    // Enabled only after the port is stored, so that reenable(), called from the tap's own events,
    // can find it.
    port->enable();
    Log::tap.info("Trackpad taps started (clicks {})", swallowsClicks ? "active" : "listen-only");
    return true;
}

void TrackpadEventTap::stop() {
    std::shared_ptr<EventTapPort> port;
    bool touch = false;
    {
        // The state is moved into locals and the lock released before anything is stopped.
        // Invalidating the port waits for its thread, which may itself be in reenable() waiting
        // for this mutex; holding it here would deadlock. It also makes a second stop() find
        // nothing to do.
        std::lock_guard lock(portsMutex_);
        port = std::move(clickPort_);
        clickPort_.reset();
        touch = touchRunning_;
        touchRunning_ = false;
        isActive_ = false;
    }
    if (!port && !touch) return;
    if (touch) d_.touchpad->stop();
    // Ending the click tap joins its thread and lets go of whatever it still holds.
    if (port) port->invalidate();
    TrackpadPresses::Outcome dropped;
    {
        std::lock_guard lock(stateMutex_);
        // Done after both sources have been stopped, and what the drop yields is still delivered.
        presses_.swallowsClicks = false;
        dropped = presses_.drop(true);
    }
    deliver(dropped);
    Log::tap.info("Trackpad taps stopped");
}

void TrackpadEventTap::touches(const TrackpadTouchFrame& frame) {
    TrackpadPresses::Outcome outcome;
    bool previews = false;
    {
        std::lock_guard lock(stateMutex_);
        outcome = presses_.touches(frame);
        previews = previewsTouches_;
    }
    // With previews off, a frame that yields neither a click nor a cycler event posts nothing.
    deliver(outcome, previews ? std::optional(frame) : std::nullopt);
}

TapDecision TrackpadEventTap::click(const InputEvent& event) {
    using T = InputEventType;
    // Only number 1 counts as right; 0 and the middle button's 2 are both treated as left.
    const auto button = [&] {
        return event.buttonNumber == 1 ? TrackpadPresses::Button::right : TrackpadPresses::Button::left;
    };
    TrackpadPresses::Outcome outcome;
    // Of the other buttons only the middle one: the scroll wheel's and the side buttons' are no clicks.
    const bool other =
        event.type == T::otherMouseDown || event.type == T::otherMouseDragged || event.type == T::otherMouseUp;
    if (other && event.buttonNumber != 2) return TapDecision::pass;
    switch (event.type) {
        case T::leftMouseDown:
        case T::rightMouseDown:
        case T::otherMouseDown: {
            // The frames' clock: a press is compared with the frame when the tap hears it.
            const double time = d_.clock->uptime();
            std::lock_guard lock(stateMutex_);
            outcome = presses_.press(button(), (event.flags & gestureBlockingModifiers) != 0, time, event.x, event.y);
            // Remembered as the starting point from which the next drag or release is measured.
            pointerX_ = event.x;
            pointerY_ = event.y;
            break;
        }
        case T::leftMouseDragged:
        case T::rightMouseDragged:
        case T::otherMouseDragged:
        case T::leftMouseUp:
        case T::rightMouseUp:
        case T::otherMouseUp: {
            const bool isUp =
                event.type == T::leftMouseUp || event.type == T::rightMouseUp || event.type == T::otherMouseUp;
            std::lock_guard lock(stateMutex_);
            // Movement since the last event, in whole units: a press at x 10.0 and a drag to 12.6
            // give dx 3, and the next step is measured from 12.6.
            const auto dx = int(std::lround(event.x - pointerX_)), dy = int(std::lround(event.y - pointerY_));
            pointerX_ = event.x;
            pointerY_ = event.y;
            outcome = presses_.followUp(button(), isUp, dx, dy);
            break;
        }
        // These report that the tap was switched off and carry no press, so the tracker is left
        // alone.
        case T::tapDisabledByTimeout:
        case T::tapDisabledByUserInput:
            reenable();
            return TapDecision::pass;
        default:
            return TapDecision::pass;
    }
    deliver(outcome);
    return outcome.swallow ? TapDecision::swallow : TapDecision::pass;
}

// The task captures copies and not this, so it may run after the tap is destroyed. Cycler events
// go out first, in their order, then the click, then the preview.
void TrackpadEventTap::deliver(const TrackpadPresses::Outcome& outcome, std::optional<TrackpadTouchFrame> preview) {
    if (!outcome.click && outcome.cycler.empty() && !preview) return;
    d_.main->post(
        [callbacks = callbacks_, click = outcome.click, cycler = outcome.cycler, preview = std::move(preview)] {
            for (const auto& event : cycler)
                if (callbacks->onCycler) callbacks->onCycler(event);
            if (click && callbacks->onClick) callbacks->onClick(*click);
            if (preview && callbacks->onTouches) callbacks->onTouches(*preview);
        });
}

void TrackpadEventTap::reenable() {
    // The copy keeps the port alive if stop() runs meanwhile. After a stop it is null and nothing
    // is enabled again.
    std::shared_ptr<EventTapPort> port;
    {
        std::lock_guard lock(portsMutex_);
        port = clickPort_;
    }
    if (!port || port->isEnabled()) return;
    port->enable();
    Log::tap.notice("Trackpad tap re-enabled after being disabled by the system");
}

}  // namespace tekstush
