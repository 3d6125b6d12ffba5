#pragma once
// The paste-cycler gesture: finger travel from the press, in millimetres, turned into the cycler's row
// (sliding down) and source (sliding sideways), with a margin so that a finger resting near a step
// does not flicker between two rows.

#include "Core/App/TrackpadTouchFrame.h"

namespace tekstush {

struct TrackpadCyclerGesture {
    double rowStep = 5;      // millimetres of downward travel per row
    double sourceStep = 10;  // millimetres of sideways travel per source
    TouchPoint start;        // normalised finger position at the press
    TouchPoint finger;       // the tracked finger now
    int row = 0;             // never below 0
    int source = 0;          // may be negative: the cycler wraps it

    // Follows the finger closest to the tracked one; true when the row or the source changed.
    bool update(const TrackpadTouchFrame& frame);

    // How far a value must move past the current step before the step changes.
    static constexpr double margin = 0.7;
    bool operator==(const TrackpadCyclerGesture&) const = default;
};

}  // namespace tekstush
