/*
 * Checks where the popup appears and how it behaves over time. The placement tests call pure
 * functions that turn selection and mouse, measured from the top of the screen, into frames
 * measured from the bottom. The controller tests show a popup on one fake screen, send hover and
 * button events through the view's handlers, and move time with the queue's advance before reading
 * the controller's state. The pane tests add a view whose pane height depends on its width, so
 * that the choice of width can be followed.
 */
#include "Core/Popup/Control/PopupController.h"
#include "Core/Popup/Control/PopupFakes.h"
#include "Core/Settings/AppSettings.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeScreens.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using testing::LayoutHostingView;
using testing::RecordingPanel;
using testing::RecordingTooltip;

// One screen of 1440 × 900 with a 25-point bar at its top.
const ScreenInfo screen{"primary", {0, 0, 1440, 900}, {0, 0, 1440, 875}};

// Builds a controller over fakes that share one clock and one manual queue, so hover waits, fades
// and auto-hide run when a test calls settle. Settings are read at each showing, so a test changes
// them before calling show.
struct ControllerTest : ::testing::Test {
    FakeClock clock;
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>(&clock);
    std::shared_ptr<FakeDefaults> defaults = std::make_shared<FakeDefaults>();
    AppSettings settings{defaults};
    RecordingPanel panel;
    RecordingTooltip tooltipLabel;
    LayoutHostingView view{panel};
    FakeScreens screens;
    bool reducesMotion = false;
    // Declared last, so it is destroyed before the view, panel, tooltip and screens it holds
    // pointers to.
    std::unique_ptr<PopupController> controller;

    void SetUp() override {
        screens.all = {screen};
        // Keeps the pointer off the screen, so a popup does not appear under it and hovering
        // happens when a test asks for it.
        screens.pointer = {-100, -100};
        PopupController::Parts parts;
        parts.view = &view;
        parts.panel = &panel;
        parts.tooltip = &tooltipLabel;
        parts.screens = &screens;
        parts.mainQueue = queue;
        parts.clock = &clock;
        // Reads the flag at each call, which lets a test switch it after the controller has been
        // built.
        parts.reducesMotion = [this] { return reducesMotion; };
        controller = std::make_unique<PopupController>(settings, parts, PopupActions::Services{});
    }

    // A one-line selection at (600, 400) in accessibility space, the mouse released at its end.
    bool show(bool marksCopy = false, PopupPresentation presentation = PopupPresentation::regular,
              std::function<void()> onDismiss = {}, std::u16string text = u"слово") {
        // Seen from the bottom of the 900-point screen the selection's top is at 500, with plenty
        // of room above it. The mouse at x = 790 lies inside the selection, so the popup is
        // centred there.
        return controller->show({std::move(text), true, 77, {}, std::nullopt}, Rect{600, 400, 200, 20}, {790, 410},
                                marksCopy, presentation, std::move(onDismiss));
    }
    void settle(double seconds = 1) { queue->advance(seconds); }
    void hover(bool inside) {
        ASSERT_TRUE(view.onHoverChange);
        view.onHoverChange(inside);
    }
};

TEST(PopupPlacement, AnchorsAtTheSelectionOrTheMouse) {
    FakeScreens screens;
    screens.all = {screen};
    struct Case {
        const char* what;
        std::optional<Rect> bounds;
        Point mouse;
        Rect anchor;
    };
    // The y axis is flipped: a selection at y = 300 and 18 tall gets 900 − 318 = 582. When there
    // are no bounds, the selection is tall or the mouse is far to its side, the anchor is a 1 × 20
    // box centred on the mouse: y = 310 gives 900 − 310 − 10 = 580.
    const Case cases[] = {
        {"no selection bounds", std::nullopt, {500, 300}, {500, 590, 1, 20}},
        {"one line, mouse at its end", Rect{400, 300, 300, 18}, {690, 310}, {400, 582, 300, 18}},
        {"mouse 110 points to the side", Rect{400, 300, 300, 18}, {810, 310}, {400, 582, 300, 18}},
        {"mouse 130 points to the side", Rect{400, 300, 300, 18}, {830, 310}, {830, 580, 1, 20}},
        {"a selection 100 points tall", Rect{400, 300, 300, 100}, {690, 350}, {690, 540, 1, 20}},
        {"mouse 50 points above", Rect{400, 300, 300, 18}, {500, 250}, {400, 582, 300, 18}},
    };
    for (const auto& c : cases) {
        const auto p = PopupController::placement(screens, c.bounds, c.mouse);
        EXPECT_EQ(p.anchor, c.anchor) << c.what;
        EXPECT_EQ(p.mouseX, c.mouse.x) << c.what;
        EXPECT_EQ(p.visibleFrame, screen.visibleFrame) << c.what;
    }
    screens.all.clear();
    const auto none = PopupController::placement(screens, std::nullopt, {10, 20});
    // With the top at 0 the flip gives 0 − 20 − 10 = −30.
    EXPECT_EQ(none.anchor, (Rect{10, -30, 1, 20})) << "no screen: the top counts as 0";
    EXPECT_EQ(none.visibleFrame, Rect{});
}

TEST(PopupPlacement, FramesAboveOrBelowCentredOnTheMouseAndClamped) {
    const Rect visible = screen.visibleFrame;
    struct Case {
        const char* what;
        PopupController::Placement placement;
        Size size;
        double fitHeight;
        Rect frame;
        bool above;
    };
    // The popup keeps 8 points from the anchor and 4 from the sides of the screen: 582 + 18 + 8 =
    // 608 above, 840 − 8 − 34 = 798 below. The side is chosen by fitHeight, not by the popup's own
    // height. A 26-point badge at 826 would fit under 875, but a 70-point row would reach 896, so
    // the badge goes below and need not change sides when it grows.
    const Case cases[] = {
        {"above a wide selection, centred on the mouse",
         {{400, 582, 300, 18}, 690, visible},
         {200, 34},
         34,
         {590, 608, 200, 34},
         true},
        {"below near the top", {{400, 840, 300, 18}, 500, visible}, {200, 34}, 34, {400, 798, 200, 34}, false},
        {"a badge whose full row would not fit above",
         {{400, 800, 300, 18}, 500, visible},
         {26, 26},
         70,
         {487, 766, 26, 26},
         false},
        {"the same badge when its row fits",
         {{400, 800, 300, 18}, 500, visible},
         {26, 26},
         40,
         {487, 826, 26, 26},
         true},
        {"near the left edge", {{0, 300, 20, 18}, 5, visible}, {200, 34}, 34, {4, 326, 200, 34}, true},
        {"near the right edge", {{1400, 300, 20, 18}, 1430, visible}, {200, 34}, 34, {1236, 326, 200, 34}, true},
        {"halves round away from zero", {{400, 300, 20, 18}, 500.5, visible}, {201, 34}, 34, {400, 326, 201, 34}, true},
        {"wider than the screen: the far edge wins",
         {{400, 300, 20, 18}, 500, {0, 0, 100, 875}},
         {200, 34},
         34,
         {-104, 326, 200, 34},
         true},
    };
    for (const auto& c : cases) {
        const auto [frame, above] = PopupController::frame(c.placement, c.size, c.fitHeight);
        EXPECT_EQ(frame, c.frame) << c.what;
        EXPECT_EQ(above, c.above) << c.what;
    }
}

TEST(PopupPlacement, APaneOpensBesideTheRowWhereItFitsAndTheRowStays) {
    const PopupController::Placement placement{{400, 582, 300, 18}, 500, screen.visibleFrame};
    struct Case {
        const char* what;
        Rect row;
        bool paneAbove;
        Rect frame;
        bool above;
        Rect visible = screen.visibleFrame;
    };
    // The size covers row and pane together, and one edge of the row stays fixed: opening above
    // keeps its bottom (608), opening below keeps its top (434 − 200 = 234). paneAbove is a
    // preference, dropped when that side lacks room: 800 + 200 is over 875, so the panel spans 634
    // to 834. In the last case there are 46 points over the row and 150 under it; it goes below,
    // and −16 is moved up to 4.
    const Case cases[] = {
        {"above, where it fits", {400, 608, 200, 34}, true, {340, 608, 320, 200}, true},
        {"below, where it fits", {400, 400, 200, 34}, false, {340, 234, 320, 200}, false},
        {"near the top it goes below the row", {400, 800, 200, 34}, true, {340, 634, 320, 200}, false},
        {"near the bottom it goes above the row", {400, 10, 200, 34}, false, {340, 10, 320, 200}, true},
        {"fitting nowhere, on the roomier side, kept on the screen",
         {400, 150, 200, 34},
         true,
         {340, 4, 320, 200},
         false,
         {0, 0, 1440, 230}},
    };
    for (const auto& c : cases) {
        auto p = placement;
        p.visibleFrame = c.visible;
        const auto [frame, above] = PopupController::paneFrame(p, c.row, {320, 200}, c.paneAbove);
        EXPECT_EQ(frame, c.frame) << c.what;
        EXPECT_EQ(above, c.above) << c.what;
    }
}

TEST(PopupPlacement, PaneWidthLimit) {
    using P = PopupController::Placement;
    // Without a placement the limit is 688. Otherwise it is the screen's width less 32, held
    // between 320 and 720: 600 gives 568, and 300 would give 268 but is raised to 320.
    EXPECT_EQ(PopupController::detailWidthLimit(std::nullopt), 688);
    EXPECT_EQ(PopupController::detailWidthLimit(P{{}, 0, {0, 0, 1440, 875}}), 720);
    EXPECT_EQ(PopupController::detailWidthLimit(P{{}, 0, {0, 0, 600, 875}}), 568);
    EXPECT_EQ(PopupController::detailWidthLimit(P{{}, 0, {0, 0, 300, 875}}), 320);
}

TEST_F(ControllerTest, ShowsABadgeAboveTheSelectionWithTheButtons) {
    EXPECT_TRUE(show());
    const auto& state = controller->state();
    EXPECT_EQ(state.expansion, 0);
    EXPECT_FALSE(state.items.empty());
    EXPECT_TRUE(state.isEditable);
    EXPECT_TRUE(panel.visible);
    // The selection's top is at y = 900 − 400 = 500; the badge sits 8 points over it, centred on the mouse.
    EXPECT_EQ(controller->presenter().restingFrame(), (Rect{777, 508, 26, 26}));
    // The badge's radius follows its size: 26 × 0.28 = 7.28, rounded to 7.
    EXPECT_EQ(view.cornerRadius, 7);
    EXPECT_TRUE(controller->hasPendingAutoHide());
}

TEST_F(ControllerTest, ClampsTheBadgeSize) {
    // Sizes are held to 18…40; 30 lies inside the range and passes unchanged.
    for (const auto& [setting, size] : std::initializer_list<std::pair<double, double>>{{10, 18}, {50, 40}, {30, 30}}) {
        settings.popupIconSize.set(setting);
        show();
        EXPECT_EQ(controller->state().icon.size, size);
    }
}

TEST_F(ControllerTest, EveryShowingEndsWithItsOwnDismissal) {
    std::vector<std::string> dismissed;
    show(false, PopupPresentation::regular, [&] { dismissed.push_back("first"); });
    // Showing again ends the earlier showing first, so its callback has run by the time this call
    // returns.
    show(false, PopupPresentation::regular, [&] { dismissed.push_back("second"); });
    EXPECT_EQ(dismissed, std::vector<std::string>{"first"});
    controller->hide();
    // A second hide finds nothing to end, and the callback does not run twice.
    controller->hide();
    EXPECT_EQ(dismissed, (std::vector<std::string>{"first", "second"}));

    settings.enabledActions.set({});
    // With no enabled actions nothing can be shown, but the caller's callback still runs, so
    // whatever it releases there is released on this path too.
    EXPECT_FALSE(show(false, PopupPresentation::regular, [&] { dismissed.push_back("empty"); }));
    EXPECT_EQ(dismissed.back(), "empty");
    EXPECT_FALSE(controller->isShown());
}

TEST_F(ControllerTest, AutoHidesAfterTheDelayUnlessHovered) {
    settings.popupAutoHideDelay.set(4);
    show();
    // 3.9 s is short of the 4 s delay; the next 0.2 s brings the total to 4.1 s and passes it.
    settle(3.9);
    EXPECT_TRUE(controller->isShown());
    settle(0.2);
    EXPECT_FALSE(controller->isShown());

    settings.popupAutoHideDelay.set(0);
    show();
    settle(60);
    EXPECT_TRUE(controller->isShown()) << "0 turns auto-hide off";
}

TEST_F(ControllerTest, HoverExpandsLeavingCollapsesAndReArmsTheAutoHide) {
    show();
    settle(3);
    hover(true);
    EXPECT_FALSE(controller->hasPendingAutoHide());
    // Shorter than the 0.15 s the mouse must rest before the badge grows, so leaving now cancels
    // the growth.
    settle(0.1);
    hover(false);
    // The badge never grew: the full delay starts again.
    EXPECT_EQ(controller->state().expansion, 0);
    // Seven seconds after showing the popup is still there, because leaving started a new delay
    // instead of resuming the old one.
    settle(3.9);
    EXPECT_TRUE(controller->isShown());
    hover(true);
    settle(0.14);
    EXPECT_EQ(controller->state().expansion, 0);
    // 0.14 + 0.02 = 0.16 s, just past the 0.15 s wait.
    settle(0.02);
    EXPECT_GT(controller->state().expansion, 0) << "growing 0.15 s after the mouse came to rest";
    settle(0.3);
    EXPECT_EQ(controller->state().expansion, 1);
    EXPECT_EQ(view.cornerRadius, 10);
    settle(60);
    EXPECT_TRUE(controller->isShown()) << "never hides under the mouse";

    hover(false);
    // The popup waits 0.4 s after the mouse leaves before it shrinks: at 0.39 s it is still full,
    // at 0.41 s it has started.
    settle(0.39);
    EXPECT_EQ(controller->state().expansion, 1);
    // The auto-hide is not armed during the wait to shrink; it starts again once the badge is
    // back, as checked below.
    EXPECT_FALSE(controller->hasPendingAutoHide());
    settle(0.02);
    EXPECT_LT(controller->state().expansion, 1);
    settle(0.3);
    EXPECT_EQ(controller->state().expansion, 0);
    EXPECT_TRUE(controller->hasPendingAutoHide());
    settle(4.1);
    EXPECT_FALSE(controller->isShown());
}

TEST_F(ControllerTest, AClickOnTheBadgeExpandsAtOnce) {
    show();
    view.handlers.expand();
    // The click skips the 0.15 s hover wait, and a quarter of a second is enough for the full
    // growth.
    settle(0.25);
    EXPECT_EQ(controller->state().expansion, 1);
}

TEST_F(ControllerTest, StaysOpenPanelsAreFullWithCopyAndNeverLeaveByThemselves) {
    // Copy is not among the enabled actions, yet it comes first in a panel that stays open. The
    // copy mark was asked for in show, but this presentation leaves it at 0.
    settings.enabledActions.set({PopupActionID::builtIn(TextAction::search)});
    show(true, PopupPresentation::staysOpen);
    const auto& state = controller->state();
    EXPECT_EQ(state.expansion, 1);
    EXPECT_EQ(state.copyMark, 0);
    ASSERT_FALSE(state.items.empty());
    ASSERT_TRUE(state.items.front().asButton());
    EXPECT_EQ(state.items.front().asButton()->id, PopupActionID::builtIn(TextAction::copy));
    hover(true);
    // In a regular popup this would start the collapse after 0.4 s; here a minute passes and
    // nothing shrinks or hides.
    hover(false);
    settle(60);
    EXPECT_TRUE(controller->isShown());
    EXPECT_EQ(controller->state().expansion, 1);
}

TEST_F(ControllerTest, TheCopyMarkFadesOnceThePanelHasAppeared) {
    show(true);
    EXPECT_EQ(controller->state().copyMark, 1);
    settle(0.2);  // the appearance
    // The hold counts from the end of the 0.2 s appearance: 0.29 s later the mark is still whole,
    // at 0.40 s it is fading, and at 0.55 s it is gone.
    settle(0.29);
    EXPECT_EQ(controller->state().copyMark, 1);
    settle(0.11);
    EXPECT_GT(controller->state().copyMark, 0);
    EXPECT_LT(controller->state().copyMark, 1);
    settle(0.15);
    EXPECT_EQ(controller->state().copyMark, 0);

    show(true);
    // Hides before the fade has begun. Had the fade gone on after the hide, the second that
    // follows would have brought the mark to 0.
    settle(0.25);
    controller->hide();
    settle(1);
    EXPECT_EQ(view.rendered.copyMark, 1) << "the hidden panel keeps its last looks";
}

TEST_F(ControllerTest, TooltipsOnlyOnTheFullRow) {
    show();
    // On the badge the request is dropped, not kept for later: a second passes and no tooltip
    // appears.
    view.handlers.showTooltip("copy", u"Копировать", {3, 3, 32, 28});
    settle(1);
    EXPECT_FALSE(tooltipLabel.visible);
    view.handlers.expand();
    // The growth is not finished after 0.1 s, and a request made now is dropped as well, even
    // though the row is full soon afterwards.
    settle(0.1);
    view.handlers.showTooltip("copy", u"Копировать", {3, 3, 32, 28});
    settle(1);
    EXPECT_FALSE(tooltipLabel.visible) << "still growing when asked";
    settle(1);
    view.handlers.showTooltip("copy", u"Копировать", {3, 3, 32, 28});
    settle(0.5);
    EXPECT_TRUE(tooltipLabel.visible);
    EXPECT_EQ(tooltipLabel.text, u"Копировать");
    // The hide names its button, and one for a button whose tooltip is not shown is ignored, so it
    // cannot take down the tooltip of another.
    view.handlers.hideTooltip("paste");
    EXPECT_TRUE(tooltipLabel.visible);
    view.handlers.hideTooltip("copy");
    EXPECT_FALSE(tooltipLabel.visible);
}

// Starts from an open full row with two buttons, so a pane is the widest thing in the panel and
// decides its width. The pane's height is area / width, rounded up, which lets a test choose the
// width at which the content becomes short enough.
struct PaneTest : ControllerTest {
    std::vector<double> asked;
    double area = 0;  // the pane's text area: its height is area / width

    void SetUp() override {
        ControllerTest::SetUp();
        // A row narrower than the narrowest pane.
        settings.enabledActions.set(
            {PopupActionID::builtIn(TextAction::copy), PopupActionID::builtIn(TextAction::more)});
        view.paneHeight = [this](double width) {
            // Keeps the widths in the order the controller tries them; LadderTriesEveryStep
            // compares that order.
            asked.push_back(width);
            return std::ceil(area / width);
        };
        show(false, PopupPresentation::staysOpen);
        settle();
    }
    // Equal ids with a different done stand for one pane moving to its next phase; a new id stands
    // for a new pane. Phase is written out so that both branches of the conditional have a common
    // type.
    PopupDetail spelling(UUID id, bool done) {
        return PopupDetail{
            PanelSpelling{id, done ? PanelSpelling::Phase{PanelSpelling::Done{}} : PanelSpelling::Checking{}}};
    }
};

TEST_F(PaneTest, WidthLadder) {
    struct Case {
        const char* what;
        double visibleWidth;
        double area;
        double width;
    };
    // The controller takes the first width on the ladder at which the pane is short enough. With
    // an area of 400 × 239, a width of 320 gives 299 points, too tall, and 400 gives 239, which is
    // accepted. 2000 × 240 fits at no step, so the width ends at the limit: 720, or the screen's
    // width less 32, but not under 320.
    const Case cases[] = {
        {"short at 320", 1440, 320 * 239, 320},
        {"fits at 400", 1440, 400 * 239, 400},
        {"fits at 640", 1440, 640 * 239, 640},
        {"never beyond 720", 1440, 2000 * 240, 720},
        {"never beyond the screen less 32", 600, 2000 * 240, 568},
        {"never below 320", 200, 2000 * 240, 320},
    };
    for (const auto& c : cases) {
        screens.all = {{"s", {0, 0, c.visibleWidth, 900}, {0, 0, c.visibleWidth, 875}}};
        // The visible frame is taken when the popup is shown, so a changed screen needs a new
        // showing.
        show(false, PopupPresentation::staysOpen);
        area = c.area;
        // A new id each time makes the controller decide the width afresh instead of keeping the
        // one from the case before.
        controller->showDetail(spelling(UUID::random(), true));
        EXPECT_EQ(controller->state().detailWidth, c.width) << c.what;
        // No height is set, so the pane opened at its final size without an animation.
        EXPECT_FALSE(controller->state().detailHeight) << c.what;
    }
}

TEST_F(PaneTest, LadderTriesEveryStep) {
    area = 2000 * 240;
    asked.clear();
    controller->showDetail(spelling(UUID::random(), true));
    // Six steps of 80 points from 320 to 720. Measurements made after the ladder are cut off, so
    // they do not disturb the comparison.
    const std::vector<double> tried(asked.begin(), asked.begin() + 6);
    EXPECT_EQ(tried, (std::vector<double>{320, 400, 480, 560, 640, 720}));
}

TEST_F(PaneTest, SizeChangesAnimateFromTheOldPane) {
    // 100 points tall at the narrowest width, so the first pane settles at 320.
    area = 320 * 100;
    const auto id = UUID::random();
    controller->showDetail(spelling(id, false));
    EXPECT_EQ(controller->state().detailWidth, 320);
    EXPECT_FALSE(controller->state().detailHeight) << "the first pane opens at once";

    area = 2000 * 240;
    // The id is unchanged but the phase goes from Checking to Done, and that is enough for the
    // width to be decided again.
    controller->showDetail(spelling(id, true));
    EXPECT_EQ(controller->state().detailWidth, 320) << "a new phase animates from the old size";
    EXPECT_EQ(controller->state().detailHeight, 101);  // the pane and its divider
    // Part of the way through the resize the width lies between the two sizes; 0.35 s after the
    // change it is over and the fixed height is released.
    settle(0.15);
    EXPECT_GT(*controller->state().detailWidth, 320);
    EXPECT_LT(*controller->state().detailWidth, 720);
    settle(0.2);
    EXPECT_EQ(controller->state().detailWidth, 720);
    EXPECT_FALSE(controller->state().detailHeight);

    // The same key keeps the width decided, even though the content would now fit narrower.
    area = 320 * 10;
    auto detail = spelling(id, true);
    // Still Done, with other contents: the controller does not go through the ladder again, though
    // 320 would now give a height of 10.
    std::get<PanelSpelling>(detail.pane).phase = PanelSpelling::Done{TextCorrection{}};
    controller->showDetail(detail);
    settle(1);
    EXPECT_EQ(controller->state().detailWidth, 720);
}

TEST_F(PaneTest, ReducedMotionResizesAtOnce) {
    reducesMotion = true;
    show(false, PopupPresentation::staysOpen);
    area = 320 * 100;
    controller->showDetail(spelling(UUID::random(), false));
    area = 2000 * 240;
    controller->showDetail(spelling(UUID::random(), true));
    // Read without advancing the queue: the new width is in place as soon as showDetail returns.
    EXPECT_EQ(controller->state().detailWidth, 720);
    EXPECT_FALSE(controller->state().detailHeight);
}

TEST_F(PaneTest, APaneStopsCollapseAndAutoHideUntilClosed) {
    // Replaces the stays-open panel from SetUp, which would not collapse or hide with or without a
    // pane.
    show();
    view.handlers.expand();
    settle(0.3);
    controller->showDetail(spelling(UUID::random(), true));
    EXPECT_FALSE(controller->hasPendingAutoHide());
    hover(true);
    // The mouse leaves while the pane is open. 30 s is far beyond both the 0.4 s wait and the
    // auto-hide delay, and neither takes effect.
    hover(false);
    settle(30);
    EXPECT_EQ(controller->state().expansion, 1);
    EXPECT_TRUE(controller->isShown());

    controller->showDetail(std::nullopt);
    EXPECT_FALSE(controller->state().detailWidth);
    // Covers the 0.4 s wait and the shrinking after it. The mouse is already outside, so closing
    // the pane is enough to start them.
    settle(0.8);
    EXPECT_EQ(controller->state().expansion, 0) << "collapses once the pane is closed";
    settle(4.1);
    EXPECT_FALSE(controller->isShown());
}

TEST_F(PaneTest, ThePaneLiesOnTheSideAwayFromTheSelection) {
    // Near the top the panel opens below the selection, so its pane goes under the row.
    controller->show({u"слово", true, 77, {}, std::nullopt}, Rect{600, 30, 200, 20}, {790, 40}, false,
                     PopupPresentation::staysOpen, {});
    // The selection's top is at 900 − 30 = 870. A row 8 points above it would start at 878, beyond
    // the visible top of 875, so the panel had to go below.
    controller->showDetail(spelling(UUID::random(), true));
    EXPECT_FALSE(controller->state().detailAbove);
    // Here the selection's top is at 500, so the row sits above it and the pane opens upwards.
    show(false, PopupPresentation::staysOpen);
    controller->showDetail(spelling(UUID::random(), true));
    EXPECT_TRUE(controller->state().detailAbove);
}

TEST_F(ControllerTest, APaneThatDoesNotFitAwayFromTheSelectionOpensOverItAndTheRowStaysUnderThePointer) {
    // Near the top the row fits above the selection, but the row and a pane do not.
    controller->show({u"Привет", true, 77, {}, std::nullopt}, Rect{600, 80, 200, 20}, {790, 90}, false,
                     PopupPresentation::staysOpen, {});
    // The selection's top is at 820, so the row starts at 828 and has 47 points up to the visible
    // top: enough for the row but not for a pane as well.
    const Rect row = controller->presenter().restingFrame();
    // The middle of the row, turned back from the bottom-up frame into the top-down coordinates
    // that isHit takes.
    const Point press{row.x + row.width / 2, 900 - (row.y + row.height / 2)};
    ASSERT_TRUE(controller->isHit(press));

    view.handlers.action(PopupActionID::builtIn(TextAction::more));
    ASSERT_TRUE(controller->state().detail);
    const Rect panel = controller->presenter().restingFrame();
    EXPECT_FALSE(controller->state().detailAbove) << "the pane hangs below the row, over the selection";
    EXPECT_EQ(panel.maxY(), row.maxY()) << "the row keeps its place at the panel's top";
    // Lets the animations finish, so the hit test runs against the panel at rest.
    settle(2);
    EXPECT_TRUE(controller->isHit(press)) << "the pointer is still on the panel";

    // Closed, the pane leaves the row where it was.
    view.handlers.action(PopupActionID::builtIn(TextAction::more));
    ASSERT_FALSE(controller->state().detail);
    EXPECT_EQ(controller->presenter().restingFrame(), row);
}

TEST_F(ControllerTest, TheMoreButtonTogglesTheMenuPane) {
    // A single word is needed here: for several words the menu has no items to press.
    show(false, PopupPresentation::regular, {}, u"Привет");
    view.handlers.action(PopupActionID::builtIn(TextAction::more));
    ASSERT_TRUE(controller->state().detail);
    const auto menu = std::get<PanelMenu>(controller->state().detail->pane);
    ASSERT_EQ(menu.items.size(), 2u);
    // A press on an item changes the setting and refreshes the open pane rather than closing it;
    // the next press on the button is what closes it.
    view.handlers.menuItem(menu.items[0]);
    EXPECT_EQ(settings.layoutSwitchIgnoredWords.peek(), std::vector<std::u16string>{u"привет"});
    EXPECT_TRUE(std::get<PanelMenu>(controller->state().detail->pane).items[0].isIgnored);
    view.handlers.action(PopupActionID::builtIn(TextAction::more));
    EXPECT_FALSE(controller->state().detail);
}

}  // namespace
}  // namespace tekstush
