#pragma once
// The trackpad's two taps: the touch reader, which keeps the latest frame of the fingers on the
// touchpad, and the click tap on a thread of its own, which decides at each left or right press from
// that frame whether the press is a gesture (TrackpadPresses). A gesture press is held: its press,
// drags and release never reach the application under the pointer, and the gesture goes to the main
// queue. Every other press passes untouched. The click tap holds presses only when told to swallow;
// otherwise it only listens (the live diagram needs touches, not clicks).

#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Time.h"
#include "Core/Trackpad/TrackpadClicks.h"
#include "Platform/EventTap.h"
#include "Platform/Touchpad.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace tekstush {

class EventTapPort;

class TrackpadEventTap {
public:
    struct Dependencies {
        std::shared_ptr<EventTaps> taps;
        std::shared_ptr<Touchpad> touchpad;
        std::shared_ptr<TaskQueue> main;
        std::shared_ptr<Clock> clock;  // its uptime is the frames' clock
    };
    // Run on the main queue.
    struct Callbacks {
        std::function<void(const TrackpadClick&)> onClick;  // a gesture click was released
        std::function<void(const TrackpadCyclerEvent&)> onCycler;
        std::function<void(const TrackpadTouchFrame&)> onTouches;  // every frame, while previewing
    };
    // What the owner sets before starting.
    struct Configuration {
        std::optional<int> fingerCount;
        std::set<TrackpadZone> zones, cyclerZones;
        TrackpadZoneLayout layout;
        bool previewsTouches = false;
    };

    static constexpr const char* clickThread = "ru.tekstush.trackpad-clicks";

    TrackpadEventTap(Dependencies dependencies, Callbacks callbacks);
    ~TrackpadEventTap();
    TrackpadEventTap(const TrackpadEventTap&) = delete;
    TrackpadEventTap& operator=(const TrackpadEventTap&) = delete;

    // All of it at once, as the click thread sees it.
    void configure(const Configuration& configuration);
    // Runs both taps in the given mode (rebuilding them when they ran otherwise or stopped on their
    // own); false when one cannot run, and then neither does. Main thread.
    bool start(bool swallowsClicks);
    // Ends both taps, forgets the latest frame and drops a held press. Main thread.
    void stop();
    bool isRunning() const;
    // What the last start found of the touchpad.
    TouchpadAccess touchpadAccess() const { return access_; }

private:
    void touches(const TrackpadTouchFrame& frame);
    TapDecision click(const InputEvent& event);
    void deliver(const TrackpadPresses::Outcome& outcome, std::optional<TrackpadTouchFrame> preview = std::nullopt);
    void reenable();

    Dependencies d_;
    std::shared_ptr<const Callbacks> callbacks_;  // outlives the tap in deliveries still queued

    mutable std::mutex stateMutex_;  // the click thread, the reader thread and the owner
    TrackpadPresses presses_;
    bool previewsTouches_ = false;
    double pointerX_ = 0, pointerY_ = 0;  // where the held press's pointer was last

    mutable std::mutex portsMutex_;  // never held while a tap is made, enabled or ended
    std::shared_ptr<EventTapPort> clickPort_;
    bool touchRunning_ = false;
    bool isActive_ = false;
    TouchpadAccess access_ = TouchpadAccess::unknown;
    std::optional<TouchpadAccess> reportedAccess_;  // the failure last logged
};

}  // namespace tekstush
