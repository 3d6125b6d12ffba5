#pragma once

#include <vector>

namespace tekstush {

struct TouchPoint {
    double x = 0;  // 0...1, origin at the lower left of the trackpad surface
    double y = 0;
    bool operator==(const TouchPoint&) const = default;
};

// One frame of trackpad touches: the fingers that are down, the surface size and the event time.
struct TrackpadTouchFrame {
    std::vector<TouchPoint> touches;
    double deviceWidth = 0;  // points of 1/72 inch; may be zero
    double deviceHeight = 0;
    double time = 0;  // seconds of the event clock
    bool operator==(const TrackpadTouchFrame&) const = default;
};

// Whether the touchpad's touches can be read: reading input devices takes the input group.
enum class TouchpadAccess {
    unknown,       // not looked for yet
    readable,      // found and read
    notPermitted,  // none could be read while some input device was closed to us
    none,          // no touchpad
};

}  // namespace tekstush
