/*
 * Checks when the tooltip controller shows a label and where it puts it. A call to show names a
 * button, its text and a function that gives the placement; the controller waits on the queue,
 * asks for the placement when the time comes, and hands text and frame to the surface. Hiding a
 * visible label leaves a time stamp, and a show soon after it skips the wait. The frame
 * calculation is a static function and is tested on its own with a table.
 */
#include "Core/Popup/PopupTooltip.h"

#include "Platform/Fake/FakeScreens.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

// Has one size for any text, 80 by 20, so the expected frames can be worked out by hand.
class FakeTooltip final : public PopupTooltipSurface {
public:
    bool visible = false;
    std::u16string text;
    Rect frame;
    int shows = 0;
    bool isVisible() const override { return visible; }
    Size fittingSize(const std::u16string&) override { return {80, 20}; }
    void show(const std::u16string& t, const Rect& f) override {
        visible = true;
        text = t;
        frame = f;
        ++shows;
    }
    void hide() override { visible = false; }
};

struct TooltipTest : ::testing::Test {
    FakeClock clock;
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>(&clock);
    FakeScreens screens;
    FakeTooltip surface;
    PopupTooltipController tooltip{surface, screens, queue, clock};
    int placements = 0;

    // The visible frame is 24 points shorter than the screen, and labels are kept inside it.
    TooltipTest() { screens.all = {{"main", {0, 0, 1280, 1024}, {0, 0, 1280, 1000}}}; }
    // Counts the moments when the controller really asks for a placement, which may be long after
    // show was called.
    PopupTooltipController::PlacementProvider at(double midX) {
        return [this, midX] {
            ++placements;
            return PopupTooltipController::Placement{midX, {400, 500, 300, 40}, true};
        };
    }
};

TEST_F(TooltipTest, ShowsAfterTheRestAndNotWhenLeftEarlier) {
    tooltip.show("copy", u"Копировать", at(450));
    queue->advance(0.39);
    EXPECT_FALSE(surface.visible);
    queue->advance(0.01);
    ASSERT_TRUE(surface.visible);
    EXPECT_EQ(surface.text, u"Копировать");
    // Centred on the button, x is 450 - 80 / 2 = 410. Above the panel, y is 500 + 40 plus a gap of
    // 6.
    EXPECT_EQ(surface.frame, (Rect{410, 546, 80, 20}));

    tooltip.hide();
    // Waiting a full second lets the grace after hiding run out, so the next label needs the whole
    // delay and can be left at 0.2 s without appearing.
    queue->advance(1);
    tooltip.show("cut", u"Вырезать", at(480));
    queue->advance(0.2);
    tooltip.hide();
    queue->advance(1);
    EXPECT_FALSE(surface.visible);
    EXPECT_EQ(surface.shows, 1);
}

TEST_F(TooltipTest, MovingOnShowsAtOnceWithinTheGrace) {
    tooltip.show("copy", u"Копировать", at(450));
    queue->advance(0.4);
    tooltip.show("cut", u"Вырезать", at(480));  // while shown
    // Even an immediate showing goes through the queue. This runs what is due without moving the
    // clock far enough for a delayed showing, as the "search" step below relies on.
    queue->runUntilIdle();
    EXPECT_EQ(surface.text, u"Вырезать");

    tooltip.hide();
    queue->advance(0.3);
    tooltip.show("paste", u"Вставить", at(510));  // 0.3 s after hiding
    queue->runUntilIdle();
    EXPECT_EQ(surface.text, u"Вставить");

    tooltip.hide();
    queue->advance(0.5);
    tooltip.show("search", u"Поиск", at(540));  // 0.5 s after: the delay again
    queue->runUntilIdle();
    EXPECT_FALSE(surface.visible);
    queue->advance(0.4);
    EXPECT_EQ(surface.text, u"Поиск");
}

TEST_F(TooltipTest, HidingANotShownLabelKeepsTheEarlierStamp) {
    tooltip.show("copy", u"Копировать", at(450));
    queue->advance(0.4);
    tooltip.hide();  // stamped now
    queue->advance(0.2);
    // The empty placement function is never called, because the label is hidden before its turn
    // comes.
    tooltip.show("cut", u"Вырезать", nullptr);
    tooltip.hide();  // nothing visible: the stamp stays
    queue->advance(0.2);
    // This comes 0.4 s after the visible label was hidden and still counts as moving on. Had the
    // second hide wiped the stamp, the delay would apply and nothing would show yet.
    tooltip.show("paste", u"Вставить", at(500));
    queue->runUntilIdle();
    EXPECT_TRUE(surface.visible) << "0.4 s after the last real hiding";
}

TEST_F(TooltipTest, NoPlacementShowsNothingAndKeepsTheID) {
    tooltip.show("copy", u"Копировать", [] { return std::nullopt; });
    queue->advance(1);
    EXPECT_FALSE(surface.visible);
    // The id stays set although nothing is on screen, so it tells which button was asked for and
    // not what is visible.
    EXPECT_EQ(tooltip.currentID(), "copy");
}

TEST_F(TooltipTest, AStaleShowingIsDroppedAndThePlacementAskedLate) {
    tooltip.show("copy", u"Копировать", at(450));
    tooltip.show("cut", u"Вырезать", at(480));
    // The second show replaces the first before its delay is over, so just one placement is asked
    // for, and that late enough to use the panel's current position.
    EXPECT_EQ(placements, 0);
    queue->advance(1);
    EXPECT_EQ(placements, 1);
    EXPECT_EQ(surface.shows, 1);
    EXPECT_EQ(surface.text, u"Вырезать");
}

TEST(TooltipFrame, KeepsInsideTheVisibleFrame) {
    using P = PopupTooltipController::Placement;
    const Rect visible{0, 0, 1280, 1000};
    struct Case {
        P placement;
        Rect expected;
    };
    // The gap to the panel is 6 and the margin to the visible frame 4. In the third row the label
    // would end at 950 + 30 + 6 + 20 = 1006, past 996, so it goes below at 950 - 6 - 20 = 924. At
    // the sides it is pushed in instead: 10 - 40 becomes 4, and 1235 becomes 1280 - 80 - 4 = 1196.
    // The last row shows rounding to whole points.
    for (const auto& c :
         std::vector<Case>{{{450, {400, 500, 300, 40}, true}, {410, 546, 80, 20}},
                           {{450, {400, 500, 300, 40}, false}, {410, 474, 80, 20}},
                           // Near the top: the label would come within 4 points of it, so it goes below.
                           {{450, {400, 950, 300, 30}, true}, {410, 924, 80, 20}},
                           {{450, {400, 949, 300, 20}, true}, {410, 975, 80, 20}},  // 975 + 20 = 995 ≤ 996
                           // Near the bottom with `above` false: above.
                           {{450, {400, 20, 300, 30}, false}, {410, 56, 80, 20}},
                           {{10, {0, 500, 300, 40}, true}, {4, 546, 80, 20}},
                           {{1275, {1000, 500, 280, 40}, true}, {1196, 546, 80, 20}},
                           {{450.3, {400, 500.4, 300, 40}, true}, {410, 546, 80, 20}}}) {
        EXPECT_EQ(PopupTooltipController::frame({80, 20}, c.placement, visible), c.expected)
            << c.placement.buttonMidX << " " << c.placement.panelFrame.y;
    }
}

TEST_F(TooltipTest, WithoutScreensThePanelFrameGrownServes) {
    screens.all.clear();
    tooltip.show("copy", u"Копировать", at(0));
    queue->advance(0.4);
    // x is 0 - 80 / 2, not pushed in, so the area that stands in for a screen must reach well past
    // the panel's left edge at 400. With the usual screen the result would be 4.
    EXPECT_EQ(surface.frame.x, -40);
}

}  // namespace
}  // namespace tekstush
