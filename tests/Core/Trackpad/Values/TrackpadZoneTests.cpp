#include "Core/Trackpad/Values/TrackpadZone.h"

#include <gtest/gtest.h>

using namespace tekstush;

namespace {

std::string zoneName(std::optional<TrackpadZone> zone) {
    return zone ? std::string(trackpadZoneNames.name(*zone)) : "none";
}

}  // namespace

TEST(TrackpadZoneLayout, DefaultSizesOnTheFallbackSurface) {
    const TrackpadZoneLayout layout;
    auto corner = layout.rect(TrackpadZone::topLeft, 0, 0);
    EXPECT_NEAR(corner.width, 0.1119, 1e-4);
    EXPECT_NEAR(corner.height, 0.1743, 1e-4);
    EXPECT_NEAR(corner.y, 1 - 0.1743, 1e-4);
    auto edge = layout.rect(TrackpadZone::topCenter, 0, 0);
    EXPECT_NEAR(edge.width, 0.2238, 1e-4);
    EXPECT_NEAR(edge.x, 0.3881, 1e-4);
    EXPECT_NEAR(edge.height, 0.1162, 1e-4);
    EXPECT_EQ(layout.rect(TrackpadZone::bottomCenter, 380, 244), (NormalizedRect{edge.x, 0, edge.width, edge.height}));

    struct Case {
        double x, y;
        const char* zone;
    };
    const Case cases[] = {
        {0.5, 0.95, "topCenter"}, {0.5, 0.5, "none"},          {0, 0, "bottomLeft"},  {0.11, 0.99, "topLeft"},
        {0.12, 0.99, "none"},     {1, 1, "topRight"},          {1, 0, "bottomRight"}, {0.5, 0, "bottomCenter"},
        {0.05, 0.5, "none"},      {0.95, 0.05, "bottomRight"},
    };
    for (const auto& c : cases) EXPECT_EQ(zoneName(layout.zone({c.x, c.y}, 0, 0)), c.zone) << c.x << "," << c.y;
    // A size of which one side is zero is no size either.
    EXPECT_EQ(zoneName(layout.zone({0.11, 0.99}, 500, 0)), "topLeft");
}

TEST(TrackpadZoneLayout, BordersAreClosed) {
    const TrackpadZoneLayout layout;
    for (TrackpadZone zone : trackpadZoneNames.all()) {
        auto r = layout.rect(zone, 0, 0);
        for (auto [x, y] :
             {std::pair{r.x, r.y}, {r.x + r.width, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}})
            EXPECT_EQ(layout.zone({x, y}, 0, 0), zone) << trackpadZoneNames.name(zone) << " " << x << "," << y;
    }
}

TEST(TrackpadZoneLayout, ExtremeSizes) {
    // Corners of 15 mm on a surface 50 points high meet in the middle of each side; the top one wins.
    const TrackpadZoneLayout layout;
    auto corner = layout.rect(TrackpadZone::bottomLeft, 380, 50);
    EXPECT_DOUBLE_EQ(corner.height, 0.5);
    EXPECT_EQ(layout.zone({0.01, 0.5}, 380, 50), TrackpadZone::topLeft);
    EXPECT_EQ(layout.zone({0.99, 0.5}, 380, 50), TrackpadZone::topRight);
    EXPECT_EQ(layout.zone({0.01, 0.49}, 380, 50), TrackpadZone::bottomLeft);

    // A wide edge zone is capped to the space between the corners and touches them.
    const TrackpadZoneLayout wide{15, 70, 10};
    auto cw = wide.rect(TrackpadZone::topLeft, 200, 244).width;
    auto edge = wide.rect(TrackpadZone::topCenter, 200, 244);
    EXPECT_NEAR(cw, 0.2126, 1e-4);
    EXPECT_NEAR(edge.width, 1 - 2 * cw, 1e-12);
    EXPECT_NEAR(edge.x, cw, 1e-12);
    EXPECT_EQ(wide.zone({cw, 0.99}, 200, 244), TrackpadZone::topLeft);  // the corner is listed first
    EXPECT_NEAR(wide.rect(TrackpadZone::topCenter, 0, 0).width, 0.5222, 1e-4);

    // Corners of half the width leave the edge zones no room: they vanish and hold no point.
    const TrackpadZoneLayout crowded{15, 30, 10};
    auto gone = crowded.rect(TrackpadZone::topCenter, 60, 244);
    EXPECT_EQ(gone.width, 0);
    EXPECT_EQ(gone.x, 0.5);
    EXPECT_EQ(crowded.zone({0.5, 0.99}, 60, 244), TrackpadZone::topLeft);
    EXPECT_EQ(crowded.zone({0.5, 0.5}, 60, 244), std::nullopt);

    // A huge surface makes every zone tiny but still there.
    EXPECT_EQ(layout.zone({0.00004, 0.99996}, 1e6, 1e6), TrackpadZone::topLeft);
    EXPECT_EQ(layout.zone({0.0001, 0.9999}, 1e6, 1e6), std::nullopt);
}
