/*
 * Decides at each press, from the latest touch frame, whether it is held, and follows a held press
 * to its release. Frames arrive through touches, presses through press, drags and releases through
 * followUp, and drop ends a hold early. At most one press is held at a time. Each call returns an
 * Outcome instead of acting, so the caller can hand it on after letting go of its lock.
 */
#include "Core/Trackpad/TrackpadClicks.h"

#include "Core/Foundation/Log.h"

#include <cmath>

namespace tekstush {

std::string describe(const TrackpadClick& click) {
    if (const auto* zone = std::get_if<TrackpadZone>(&click))
        return "zone " + std::string(trackpadZoneNames.name(*zone));
    return "fingers";
}

TrackpadPresses::Outcome TrackpadPresses::press(Button button, bool modifiersHeld, double time, double pointerX,
                                                double pointerY) {
    Outcome outcome;
    // A new press ends whatever was held; a held cycler press is cancelled.
    if (held_ && held_->isCycler) outcome.cycler.push_back({TrackpadCyclerEvent::Kind::cancelled});
    held_.reset();
    const auto& frame = detector.lastFrame;
    std::optional<TrackpadClick> click;
    bool isCycler = false;
    // Press and frame times must come from the same clock. With the default interval of 1 s, a
    // frame from 10.0 serves a press at 10.4 but not one at 11.0, which then passes as a plain
    // press.
    if (!modifiersHeld && frame && time - frame->time < detector.staleInterval) {
        const auto zone = frame->touches.size() == 1 && !detector.zones.empty()
                              ? detector.layout.zone(frame->touches[0], frame->deviceWidth, frame->deviceHeight)
                              : std::nullopt;
        if (zone && detector.zones.contains(*zone)) {
            // A press in an assigned zone is that zone's; the finger rule is not tried.
            if (swallowsClicks) {
                click = *zone;
                // A cycler zone counts only if it is also in detector.zones, since this check lies
                // inside that one.
                isCycler = cyclerZones.contains(*zone);
            }
        } else if (detector.fingerCount && int(frame->touches.size()) == *detector.fingerCount && swallowsClicks) {
            click = TrackpadFingersClick{};
        }
    }
    if (click) {
        held_ = Held{button, *click, isCycler, 0};
        if (isCycler) {
            TrackpadCyclerEvent began{TrackpadCyclerEvent::Kind::began};
            began.finger = frame->touches[0];
            began.pointerX = pointerX;
            began.pointerY = pointerY;
            outcome.cycler.push_back(began);
        }
    }
    Log::tap.debug("Trackpad press: {}{}, fingers {}, frame age {} ms", click ? describe(*click) : "plain",
                   isCycler ? " (cycler)" : "", frame ? long(frame->touches.size()) : -1L,
                   frame ? long((time - frame->time) * 1000) : -1L);
    outcome.swallow = click.has_value();
    return outcome;
}

TrackpadPresses::Outcome TrackpadPresses::followUp(Button button, bool isUp, int dx, int dy) {
    Outcome outcome;
    // Events of the other button pass and leave the hold as it is.
    if (!held_ || held_->button != button) return outcome;
    outcome.swallow = true;
    // Travel is the length of the path, not the distance from the press. Moves of (3, 4), (-3, -4)
    // and (3, 4) add up to 15, which is over dragTravel although the pointer ends 5 points away.
    held_->travel += std::hypot(double(dx), double(dy));
    if (!isUp) return outcome;
    const Held held = *held_;
    held_.reset();
    // Travel does not matter to the cycler, because sliding is the gesture itself.
    if (held.isCycler)
        outcome.cycler.push_back({TrackpadCyclerEvent::Kind::ended});
    else if (held.travel <= dragTravel)
        outcome.click = held.click;
    else
        Log::tap.debug("Trackpad press turned into a drag, action skipped");
    return outcome;
}

TrackpadPresses::Outcome TrackpadPresses::touches(const TrackpadTouchFrame& frame) {
    Outcome outcome;
    // Stored even when nothing is held, as the next press is judged by it.
    detector.lastFrame = frame;
    if (held_ && held_->isCycler) {
        TrackpadCyclerEvent moved{TrackpadCyclerEvent::Kind::moved};
        moved.frame = frame;
        outcome.cycler.push_back(moved);
    }
    return outcome;
}

TrackpadPresses::Outcome TrackpadPresses::drop(bool forgetFrame) {
    Outcome outcome;
    // The cancel closes a gesture that has begun; its release will no longer be reported as an
    // end.
    if (held_ && held_->isCycler) outcome.cycler.push_back({TrackpadCyclerEvent::Kind::cancelled});
    held_.reset();
    if (forgetFrame) detector.lastFrame.reset();
    return outcome;
}

}  // namespace tekstush
