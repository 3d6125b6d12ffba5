/*
 * Turns the finger's distance from its starting point into whole rows and sources, each frame
 * measured from the start so that rounding errors do not add up.
 */
#include "Core/Trackpad/TrackpadCyclerGesture.h"

#include "Core/Trackpad/Values/TrackpadZone.h"

#include <cmath>

namespace tekstush {
namespace {

// A point is 1/72 inch and an inch is 25.4 mm.
constexpr double millimetresPerPoint = 25.4 / 72;

double distance(TouchPoint a, TouchPoint b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

int stepped(double value, int current) {
    // From step 0, a value of 0.6 stays at 0 and 0.8 gives 1; back at 0.4 it is still 1, and 0.2
    // returns to 0.
    if (std::abs(value - current) <= TrackpadCyclerGesture::margin) return current;
    return int(std::round(value));  // halves away from zero
}

}  // namespace

bool TrackpadCyclerGesture::update(const TrackpadTouchFrame& frame) {
    if (frame.touches.empty()) return false;
    TouchPoint chosen = frame.touches.front();
    for (const TouchPoint& touch : frame.touches)
        if (distance(touch, finger) < distance(chosen, finger)) chosen = touch;
    finger = chosen;
    const bool sized = frame.deviceWidth > 0 && frame.deviceHeight > 0;
    const double height = (sized ? frame.deviceHeight : TrackpadZoneLayout::fallbackHeight) * millimetresPerPoint;
    const double width = (sized ? frame.deviceWidth : TrackpadZoneLayout::fallbackWidth) * millimetresPerPoint;
    // Normalised y grows upwards, so sliding down gives a positive value. On a pad 300 points
    // high, going from 0.8 to 0.7 is about 10.6 mm, which at 5 mm per row is row 2.
    const int newRow = std::max(stepped(height * (start.y - finger.y) / rowStep, row), 0);
    const int newSource = stepped(width * (finger.x - start.x) / sourceStep, source);
    if (newRow == row && newSource == source) return false;
    row = newRow;
    source = newSource;
    return true;
}

}  // namespace tekstush
