// Trackpad presses classified from the latest touch frame: zone clicks, finger clicks, the cycler
// gesture, and the presses that pass.

#include "Core/Trackpad/TrackpadClicks.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using Button = TrackpadPresses::Button;
using Kind = TrackpadCyclerEvent::Kind;

// A surface of 380 x 244 points: the corner zones reach 15 mm into it.
TrackpadTouchFrame frame(std::vector<TouchPoint> touches, double time = 10) {
    return {std::move(touches), 380, 244, time};
}
const TouchPoint bottomLeft{0.02, 0.03}, middle{0.5, 0.5}, topRight{0.98, 0.97};

class TrackpadPressesTest : public ::testing::Test {
public:
    TrackpadPressesTest() {
        presses.swallowsClicks = true;
        presses.detector.zones = {TrackpadZone::bottomLeft, TrackpadZone::topRight};
        presses.cyclerZones = {TrackpadZone::topRight};
    }
    TrackpadPresses::Outcome pressAt(std::vector<TouchPoint> touches, bool modifiers = false, double age = 0.1,
                                     Button button = Button::left) {
        presses.touches(frame(std::move(touches)));
        return presses.press(button, modifiers, 10 + age, 200, 300);
    }
    TrackpadPresses presses;
};

TEST_F(TrackpadPressesTest, WhichPressesAreGestures) {
    struct Case {
        const char* name;
        std::vector<TouchPoint> touches;
        bool modifiers;
        double age;
        std::optional<TrackpadClick> click;
    };
    const Case cases[] = {
        {"one finger in an assigned zone", {bottomLeft}, false, 0.1, TrackpadZone::bottomLeft},
        {"with a modifier held", {bottomLeft}, true, 0.1, std::nullopt},
        {"a frame 0.999 s old", {bottomLeft}, false, 0.999, TrackpadZone::bottomLeft},
        {"a frame a second old", {bottomLeft}, false, 1.0, std::nullopt},
        {"one finger outside the zones", {middle}, false, 0.1, std::nullopt},
        {"three fingers anywhere", {bottomLeft, middle, middle}, false, 0.1, TrackpadFingersClick{}},
        {"two fingers", {bottomLeft, middle}, false, 0.1, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto down = pressAt(c.touches, c.modifiers, c.age);
        EXPECT_EQ(down.swallow, c.click.has_value()) << c.name;
        const auto up = presses.followUp(Button::left, true, 0, 0);
        EXPECT_EQ(up.swallow, c.click.has_value()) << c.name;
        EXPECT_EQ(up.click, c.click) << c.name;
    }
    // No frame at all, and a reader that may not hold: nothing is a gesture.
    presses.drop(true);
    EXPECT_FALSE(presses.press(Button::left, false, 10, 0, 0).swallow);
    presses.swallowsClicks = false;
    EXPECT_FALSE(pressAt({bottomLeft}).swallow);
    EXPECT_FALSE(pressAt({middle, middle, middle}).swallow);
}

TEST_F(TrackpadPressesTest, ADragSkipsTheActionAndButtonsStayApart) {
    EXPECT_TRUE(pressAt({bottomLeft}).swallow);
    EXPECT_TRUE(presses.followUp(Button::left, false, 6, 8).swallow);                                      // 10 points
    EXPECT_EQ(presses.followUp(Button::left, true, 2, 0).click, TrackpadClick{TrackpadZone::bottomLeft});  // 12

    EXPECT_TRUE(pressAt({bottomLeft}).swallow);
    presses.followUp(Button::left, false, 12, 1);
    const auto dragged = presses.followUp(Button::left, true, 0, 0);
    EXPECT_TRUE(dragged.swallow);
    EXPECT_EQ(dragged.click, std::nullopt);

    // A right press in a zone is held like a left one; a left release does not end it.
    EXPECT_TRUE(pressAt({bottomLeft}, false, 0.1, Button::right).swallow);
    EXPECT_FALSE(presses.followUp(Button::left, true, 0, 0).swallow);
    EXPECT_EQ(presses.followUp(Button::right, true, 0, 0).click, TrackpadClick{TrackpadZone::bottomLeft});
}

TEST_F(TrackpadPressesTest, TheCyclerGesture) {
    const auto began = pressAt({topRight});
    EXPECT_TRUE(began.swallow);
    ASSERT_EQ(began.cycler.size(), 1u);
    EXPECT_EQ(began.cycler[0].kind, Kind::began);
    EXPECT_EQ(began.cycler[0].finger, topRight);
    EXPECT_EQ(began.cycler[0].pointerX, 200);
    const auto moved = presses.touches(frame({{0.9, 0.9}}, 10.2));
    ASSERT_EQ(moved.cycler.size(), 1u);
    EXPECT_EQ(moved.cycler[0].kind, Kind::moved);
    EXPECT_EQ(moved.cycler[0].frame.touches[0], (TouchPoint{0.9, 0.9}));
    presses.followUp(Button::left, false, 200, 0);
    const auto ended = presses.followUp(Button::left, true, 0, 0);
    EXPECT_EQ(ended.cycler, std::vector<TrackpadCyclerEvent>{{Kind::ended}});
    EXPECT_EQ(ended.click, std::nullopt);  // never a zone click as well
    EXPECT_TRUE(presses.touches(frame({})).cycler.empty());

    // Another press, a restart and a stop each cancel a held cycler press.
    pressAt({topRight});
    EXPECT_EQ(pressAt({middle}).cycler, std::vector<TrackpadCyclerEvent>{{Kind::cancelled}});
    pressAt({topRight});
    EXPECT_EQ(presses.drop(false).cycler, std::vector<TrackpadCyclerEvent>{{Kind::cancelled}});
    EXPECT_TRUE(presses.detector.lastFrame);
    pressAt({topRight});
    EXPECT_EQ(presses.drop(true).cycler, std::vector<TrackpadCyclerEvent>{{Kind::cancelled}});
    EXPECT_FALSE(presses.detector.lastFrame);
    // A zone press dropped goes silently.
    pressAt({bottomLeft});
    EXPECT_TRUE(presses.drop(false).cycler.empty());
}

}  // namespace
}  // namespace tekstush
