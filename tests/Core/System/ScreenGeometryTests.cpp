/*
 * Checks the conversion between two coordinate spaces, one with y growing upwards and one
 * downwards, the choice of the screen for a point, and the placing of a panel beside an anchor.
 * Fake screens supply the frames, so the expected numbers follow from the two sizes set up here.
 */
#include "Core/System/ScreenGeometry.h"
#include "Platform/Fake/FakeScreens.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

// A 1440x900 primary screen and a 1920x1080 one to its right, bottoms aligned.
FakeScreens twoScreens() {
    FakeScreens s;
    // The visible frame of the primary screen ends 25 below its top, while the right one is
    // visible in full.
    s.all = {{"primary", {0, 0, 1440, 900}, {0, 0, 1440, 875}},
             {"right", {1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}}};
    return s;
}

TEST(ScreenGeometry, FlipsAboutThePrimaryScreen) {
    auto screens = twoScreens();
    // The flipped y is the primary height less y and the rectangle's height: 900 - 800 - 50 = 50.
    // The same formula serves both directions.
    EXPECT_EQ(ScreenGeometry::quartzRect(screens, {10, 800, 100, 50}), (Rect{10, 50, 100, 50}));
    EXPECT_EQ(ScreenGeometry::cocoaRect(screens, {10, 50, 100, 50}), (Rect{10, 800, 100, 50}));
    // Above the primary screen, on the taller right one: negative y in the accessibility space.
    EXPECT_EQ(ScreenGeometry::quartzRect(screens, {1500, 1000, 10, 20}), (Rect{1500, -120, 10, 20}));
    for (const Rect r : {Rect{0, 0, 0, 0}, Rect{-30.5, 12.25, 7, 900}, Rect{1700, -120, 44, 3}})
        EXPECT_EQ(ScreenGeometry::quartzRect(screens, ScreenGeometry::cocoaRect(screens, r)), r);

    FakeScreens none;
    // Without screens the height counts as 0, so y becomes 0 - 2 - 4 = -6.
    EXPECT_EQ(ScreenGeometry::cocoaRect(none, {1, 2, 3, 4}), (Rect{1, -6, 3, 4}));
}

TEST(ScreenGeometry, ScreenContainingAPoint) {
    auto screens = twoScreens();
    // The main screen is made the second one, so a fallback to it can't be mistaken for a fallback
    // to the first.
    screens.mainIndex = 1;
    struct Case {
        Point point;
        const char* screen;
    };
    const Case cases[] = {
        {{100, 100}, "primary"}, {{0, 900}, "primary"},  // left and top edges belong to the screen
        {{1440, 10}, "right"},   {{1439.5, 10}, "primary"},
        {{100, 0}, "right"},  // the bottom edge does not: the main screen answers
        {{-5, 10}, "right"},
    };
    for (const auto& c : cases) {
        auto s = ScreenGeometry::screen(screens, c.point);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->name, c.screen) << c.point.x << "," << c.point.y;
    }
    FakeScreens none;
    EXPECT_FALSE(ScreenGeometry::screen(none, {0, 0}));
}

TEST(CyclerPlacement, Frame) {
    const Rect visible{0, 0, 1440, 875};
    struct Case {
        const char* name;
        Size size;
        Rect anchor;
        Rect expected;
    };
    // The panel starts 36 left of the anchor and 6 below it: x is 500 - 36 = 464 and y is 500 - 6
    // - 200 = 294. With the anchor at 100 that y would be -106, so the panel goes above, at 100 +
    // 18 + 6 = 124. A panel that fits neither way hangs from the top: 875 - 4 - 1000 = -129.
    // Rounding comes after the offsets, as in 464.5 to 465.
    const Case cases[] = {
        {"below the anchor, shifted left", {300, 200}, {500, 500, 20, 18}, {464, 294, 300, 200}},
        {"near the bottom: above the anchor", {300, 200}, {500, 100, 20, 18}, {464, 124, 300, 200}},
        {"at the right edge: 4 inside", {300, 200}, {1430, 500, 20, 18}, {1136, 294, 300, 200}},
        {"at the left edge: 4 inside", {300, 200}, {10, 500, 20, 18}, {4, 294, 300, 200}},
        {"taller than the visible frame: top 4 below its top", {300, 1000}, {500, 500, 20, 18}, {464, -129, 300, 1000}},
        {"halves round away from zero", {300, 200}, {500.5, 500.5, 20, 18}, {465, 295, 300, 200}},
    };
    for (const auto& c : cases) EXPECT_EQ(CyclerPlacement::frame(c.size, c.anchor, visible), c.expected) << c.name;
}

}  // namespace
}  // namespace tekstush
