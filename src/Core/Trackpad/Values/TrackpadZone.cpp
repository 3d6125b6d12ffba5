/*
 * Works out where the six click zones lie on a trackpad of a given size and which of them holds a
 * touch. rect turns the layout's millimetres into points and then into fractions of the surface,
 * and zone tests the touch against those rectangles one by one. Nothing is kept between calls.
 */
#include "Core/Trackpad/Values/TrackpadZone.h"

#include <algorithm>

namespace tekstush {
namespace {

double points(double millimetres) {
    return millimetres / 25.4 * 72;
}

}  // namespace

NormalizedRect TrackpadZoneLayout::rect(TrackpadZone zone, double deviceWidth, double deviceHeight) const {
    double width = deviceWidth, height = deviceHeight;
    // Written as a negation so that NaN falls back too. One unusable side replaces both, which
    // keeps the proportions of a real surface.
    if (!(width > 0 && height > 0)) {
        width = fallbackWidth;
        height = fallbackHeight;
    }
    // With the default 15 mm corner and a width of 380: 15 / 25.4 * 72 is about 42.5 points, so cw
    // is about 0.112. The cap of 0.5 keeps opposite corners from overlapping on a small surface.
    const double cw = std::min(points(cornerSize) / width, 0.5);
    const double ch = std::min(points(cornerSize) / height, 0.5);
    const double eh = std::min(points(edgeHeight) / height, 0.5);
    // The middle zone gets at most what the two corners leave. When they take it all, ew is 0 and
    // zone skips it.
    const double ew = std::max(std::min(points(edgeWidth) / width, 1 - 2 * cw), 0.0);
    const double ex = 0.5 - ew * 0.5;
    switch (zone) {
        case TrackpadZone::topLeft:
            return {0, 1 - ch, cw, ch};
        case TrackpadZone::topCenter:
            return {ex, 1 - eh, ew, eh};
        case TrackpadZone::topRight:
            return {1 - cw, 1 - ch, cw, ch};
        case TrackpadZone::bottomLeft:
            return {0, 0, cw, ch};
        case TrackpadZone::bottomCenter:
            return {ex, 0, ew, eh};
        case TrackpadZone::bottomRight:
            return {1 - cw, 0, cw, ch};
    }
    return {};
}

std::optional<TrackpadZone> TrackpadZoneLayout::zone(TouchPoint point, double deviceWidth, double deviceHeight) const {
    for (TrackpadZone zone : trackpadZoneNames.all()) {
        NormalizedRect r = rect(zone, deviceWidth, deviceHeight);
        if (!(r.width > 0 && r.height > 0)) continue;
        if (r.x <= point.x && point.x <= r.x + r.width && r.y <= point.y && point.y <= r.y + r.height) return zone;
    }
    return std::nullopt;
}

}  // namespace tekstush
