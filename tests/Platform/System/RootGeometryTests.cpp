// Root coordinates of X against the global space, for the layouts Qt makes of the monitors: it keeps a
// screen's top-left where X has it and divides only the size by the screen's scale.

#include "Platform/Linux/RootGeometry.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using Monitor = RootGeometry::Monitor;

// Two 1920 x 1080 monitors side by side, the primary one on the right.
const std::vector<Monitor> primaryOnTheRight{{{1920, 0, 1920, 1080}, {1920, 0, 1920, 1080}},
                                             {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}};
// The same at twice the scale: each logical screen is half as wide and high as its monitor.
const std::vector<Monitor> scaledSideBySide{{{0, 0, 1920, 1080}, {0, 0, 960, 540}},
                                            {{1920, 0, 1920, 1080}, {1920, 0, 960, 540}}};
// A 1280 x 1024 monitor at scale 1 under a 1920 x 1080 primary one at scale 2.
const std::vector<Monitor> mixedAboveEachOther{{{0, 0, 1920, 1080}, {0, 0, 960, 540}},
                                               {{0, 1080, 1280, 1024}, {0, 1080, 1280, 1024}}};

TEST(RootGeometry, PointsAndRectanglesOfEachMonitor) {
    struct Case {
        const char* name;
        const std::vector<Monitor>* monitors;
        Point root;
        Point global;
    };
    const Case cases[] = {
        {"the primary's top-left is the origin", &primaryOnTheRight, {1920, 0}, {0, 0}},
        {"left of the primary is negative", &primaryOnTheRight, {100, 300}, {-1820, 300}},
        {"a scaled primary", &scaledSideBySide, {800, 600}, {400, 300}},
        {"a scaled second monitor", &scaledSideBySide, {2500, 300}, {2210, 150}},
        {"under a scaled primary", &mixedAboveEachOther, {100, 1100}, {100, 1100}},
        {"past the last pixel, on the nearest monitor", &scaledSideBySide, {3840, 1080}, {2880, 540}},
    };
    for (const auto& c : cases) {
        RootGeometry geometry;
        geometry.setMonitors(*c.monitors);
        EXPECT_EQ(geometry.toGlobal(c.root), c.global) << c.name;
        EXPECT_EQ(geometry.toRoot(c.global), c.root) << c.name;
        const Rect root{c.root.x, c.root.y, 40, 20};
        const Rect global = geometry.toGlobal(root);
        EXPECT_EQ(global.origin(), c.global) << c.name;
        EXPECT_EQ(geometry.toRoot(global), root) << c.name;
    }

    RootGeometry scaled;
    scaled.setMonitors(scaledSideBySide);
    EXPECT_EQ(scaled.toGlobal(Rect{2000, 100, 400, 60}), (Rect{1960, 50, 200, 30}));
}

TEST(RootGeometry, WithoutMonitorsTheSpacesAreOne) {
    RootGeometry geometry;
    EXPECT_EQ(geometry.toGlobal(Point{12, 34}), (Point{12, 34}));
    EXPECT_EQ(geometry.toRoot(Rect{1, 2, 3, 4}), (Rect{1, 2, 3, 4}));
}

}  // namespace
}  // namespace tekstush
