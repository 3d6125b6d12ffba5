#pragma once
// Which trackpad presses are gestures: a one-finger press in a zone that has an action, a press with
// the configured number of fingers, or the press that starts the paste-cycler gesture in its zone. A
// gesture press is held (its drags and release are swallowed) and told at its release; every other
// press passes. Pure state: the click reader drives it from its thread under its own lock.

#include "Core/App/TrackpadTouchFrame.h"
#include "Core/Trackpad/Values/TrackpadZone.h"

#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace tekstush {

struct TrackpadFingersClick {
    bool operator==(const TrackpadFingersClick&) const = default;
};
// A one-finger click inside an assigned zone, or a click with the configured number of fingers.
using TrackpadClick = std::variant<TrackpadZone, TrackpadFingersClick>;
std::string describe(const TrackpadClick& click);

struct TrackpadCyclerEvent {
    enum class Kind { began, moved, ended, cancelled };
    Kind kind = Kind::began;
    TouchPoint finger;                  // began: where the touch lies in the cycler zone
    double pointerX = 0, pointerY = 0;  // began: the press's pointer position, global, top-left origin
    TrackpadTouchFrame frame;           // moved
    bool operator==(const TrackpadCyclerEvent&) const = default;
};

struct TrackpadClickDetector {
    std::optional<int> fingerCount = 3;  // none: finger clicks off
    std::set<TrackpadZone> zones;        // zones that have an action
    TrackpadZoneLayout layout;
    double staleInterval = 1.0;  // seconds after which a frame no longer describes a press
    std::optional<TrackpadTouchFrame> lastFrame;
};

class TrackpadPresses {
public:
    enum class Button { left, right };

    // What the reader does with an event and what it hands to the main thread.
    struct Outcome {
        bool swallow = false;
        std::optional<TrackpadClick> click;
        std::vector<TrackpadCyclerEvent> cycler;
        bool operator==(const Outcome&) const = default;
    };

    TrackpadClickDetector detector;
    std::set<TrackpadZone> cyclerZones;
    bool swallowsClicks = false;  // the reader may hold presses

    // A press at `time` (the frames' clock) with Shift, Control, Alt or Super held or not.
    Outcome press(Button button, bool modifiersHeld, double time, double pointerX, double pointerY);
    // A drag or the release of a button; `dx`, `dy`: the pointer's movement, in whole points.
    Outcome followUp(Button button, bool isUp, int dx, int dy);
    // A new touch frame; a held cycler press hears it.
    Outcome touches(const TrackpadTouchFrame& frame);
    // The reader restarts or stops: a held press is dropped; stopping forgets the frame too.
    Outcome drop(bool forgetFrame);

    bool isHolding() const { return held_.has_value(); }

    // Pointer travel beyond which a held press is a drag and its action is skipped.
    static constexpr double dragTravel = 12;

private:
    struct Held {
        Button button;
        TrackpadClick click;
        bool isCycler;
        double travel = 0;
    };
    std::optional<Held> held_;
};

}  // namespace tekstush
