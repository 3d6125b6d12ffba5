#pragma once
// The six click zones of the trackpad surface, sized in millimetres.

#include "Core/App/TrackpadTouchFrame.h"
#include "Core/Foundation/Enum.h"

#include <optional>

namespace tekstush {

enum class TrackpadZone { topLeft, topCenter, topRight, bottomLeft, bottomCenter, bottomRight };

inline constexpr EnumNames<TrackpadZone, 6> trackpadZoneNames{{{
    {TrackpadZone::topLeft, "topLeft"},
    {TrackpadZone::topCenter, "topCenter"},
    {TrackpadZone::topRight, "topRight"},
    {TrackpadZone::bottomLeft, "bottomLeft"},
    {TrackpadZone::bottomCenter, "bottomCenter"},
    {TrackpadZone::bottomRight, "bottomRight"},
}}};

// A rectangle in normalised trackpad coordinates: 0...1 on both axes, origin at the lower left.
struct NormalizedRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const NormalizedRect&) const = default;
};

struct TrackpadZoneLayout {
    double cornerSize = 15;  // side of the square corner zones, mm
    double edgeWidth = 30;   // the zones in the middle of the top and bottom edges, mm
    double edgeHeight = 10;

    // Surface size used when the device reports none, in points of 1/72 inch.
    static constexpr double fallbackWidth = 380;
    static constexpr double fallbackHeight = 244;

    // The first zone, in case order, whose rectangle holds the point (borders included); a zone of no
    // width or height holds nothing. The device size is in points; zero means unknown.
    std::optional<TrackpadZone> zone(TouchPoint point, double deviceWidth, double deviceHeight) const;
    NormalizedRect rect(TrackpadZone zone, double deviceWidth, double deviceHeight) const;

    bool operator==(const TrackpadZoneLayout&) const = default;
};

}  // namespace tekstush
