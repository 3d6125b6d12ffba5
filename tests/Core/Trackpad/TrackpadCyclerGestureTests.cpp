// The cycler gesture's rows and sources from finger travel, with the margin between steps.

#include "Core/Trackpad/TrackpadCyclerGesture.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

// The fallback surface (no device size): 134.06 x 86.08 mm.
constexpr double surfaceWidth = 380 * 25.4 / 72, surfaceHeight = 244 * 25.4 / 72;
constexpr TouchPoint pressed{0.5, 0.9};

TouchPoint travelled(double down, double right) {
    return {pressed.x + right / surfaceWidth, pressed.y - down / surfaceHeight};
}
TrackpadTouchFrame touchFrame(std::vector<TouchPoint> touches) {
    return {std::move(touches), 0, 0, 0};
}

TEST(TrackpadCyclerGesture, StepsWithAMarginBetweenThem) {
    TrackpadCyclerGesture gesture{5, 10, pressed, pressed};
    struct Step {
        double down, right;
        int row, source;
        bool changed;
    };
    const Step steps[] = {
        {3.4, 0, 0, 0, false},       // 0.68 of a row
        {3.6, 0, 1, 0, true},        // 0.72
        {8.6, 0, 2, 0, true},        // 1.72
        {6.6, 0, 2, 0, false},       // back to 1.32: still within the margin of 2
        {6.4, 0, 1, 0, true},        // 1.28
        {-20, 0, 0, 0, true},        // up past the start: never a row below 0
        {14.5, 0, 3, 0, true},       // 2.9 from 0: a fast slide skips rows
        {14.5, -10.8, 3, -1, true},  // sideways: sources, left below 0
        {14.5, 25, 3, 3, true},      // 2.5 rounds away from zero
    };
    for (const auto& s : steps) {
        EXPECT_EQ(gesture.update(touchFrame({travelled(s.down, s.right)})), s.changed) << s.down << " " << s.right;
        EXPECT_EQ(gesture.row, s.row) << s.down << " " << s.right;
        EXPECT_EQ(gesture.source, s.source) << s.down << " " << s.right;
    }
}

TEST(TrackpadCyclerGesture, FollowsTheNearestFingerAndTheDeviceSize) {
    TrackpadCyclerGesture gesture{5, 10, pressed, pressed};
    // A second finger far away is not the tracked one, wherever it comes in the frame.
    EXPECT_TRUE(gesture.update(touchFrame({{0.1, 0.1}, travelled(6, 0)})));
    EXPECT_EQ(gesture.row, 1);
    EXPECT_EQ(gesture.finger, travelled(6, 0));
    // Lifted fingers change nothing.
    const auto before = gesture;
    EXPECT_FALSE(gesture.update(touchFrame({})));
    EXPECT_EQ(gesture, before);

    // On a surface twice as tall the same normalised travel is twice the millimetres.
    TrackpadCyclerGesture tall{5, 10, pressed, pressed};
    EXPECT_TRUE(tall.update({{travelled(6, 0)}, 380, 488, 0}));
    EXPECT_EQ(tall.row, 2);
}

}  // namespace
}  // namespace tekstush
