/*
 * Checks the popup's geometry as plain functions of sizes and state, with no window involved.
 * revealSize interpolates between the badge and the panel, stackLayout places the button row and
 * the detail column, and layoutPopup yields both along with the badge and the reveal values. Text
 * measurement is passed in as a function from width to height, so the tests supply fixed heights.
 */
#include "Core/Popup/PopupLayout.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

TEST(RevealSize, GrowsFromTheBadgeToThePanel) {
    struct Case {
        double p;
        Size expected;
    };
    // Progress is clamped to 0 through 1, and sizes in between are rounded to whole points. At
    // 0.25 the width is 26 + 274 × 0.25 = 94.5, which becomes 95, and the height is 26 + 14 × 0.25
    // = 29.5, which becomes 30.
    for (const auto& c : std::vector<Case>{{0, {26, 26}},
                                           {-2, {26, 26}},
                                           {0.5, {163, 33}},
                                           {1, {300, 40}},
                                           {0.999, {300, 40}},
                                           {2, {300, 40}},
                                           {0.25, {94.5 + 0.5, 29.5 + 0.5}}}) {
        EXPECT_EQ(revealSize({300, 40}, c.p, 26), c.expected) << c.p;
    }
    EXPECT_EQ(revealSize({300.4, 40.6}, 1, 26), (Size{300.4, 40.6})) << "exact at 1";
    EXPECT_EQ(revealSize({300, 40}, 0, 25.5), (Size{26, 26})) << "halves away from zero";
}

TEST(StackLayout, TheColumnSpansAtLeastTheDetailWidth) {
    const auto height = [](double) { return 100.0; };
    struct Case {
        double rowWidth;
        double expectedWidth;
    };
    // A row narrower than the detail width is centred over the column: (320 - 200) / 2 = 60. A
    // wider row stretches the column to its own 400.
    for (const auto& c : {Case{200, 320}, Case{400, 400}}) {
        const auto s = stackLayout({c.rowWidth, 34}, false, 320, height);
        EXPECT_EQ(s.size, (Size{c.expectedWidth, 134}));
        EXPECT_EQ(s.row, (Rect{(c.expectedWidth - c.rowWidth) / 2, 0, c.rowWidth, 34}));
        EXPECT_EQ(s.column, (Rect{0, 34, c.expectedWidth, 100}));
    }
    const auto above = stackLayout({200, 34}, true, 320, height);
    EXPECT_EQ(above.column, (Rect{0, 0, 320, 100}));
    EXPECT_EQ(above.row, (Rect{60, 100, 200, 34}));
    // Without a height function there is no column, and the size shrinks back to the row instead
    // of keeping the 320.
    const auto alone = stackLayout({200, 34}, true, 320, nullptr);
    EXPECT_EQ(alone.size, (Size{200, 34}));
    EXPECT_FALSE(alone.column);
}

PopupState stateWith(double expansion) {
    PopupState s;
    s.expansion = expansion;
    return s;
}

TEST(PopupLayout, ExpandedIsThePanelWithoutBadge) {
    const std::vector<Size> items{{36, 28}, {9, 18}, {36, 28}};
    const auto l = layoutPopup(stateWith(1), items, nullptr);
    // The widths add up to 36 + 9 + 36 = 81, the tallest entry gives 28, and the padding adds 3 on
    // every side.
    EXPECT_EQ(l.size, (Size{81 + 6, 28 + 6}));
    EXPECT_FALSE(l.badge);
    EXPECT_EQ(l.items[1], (Rect{3 + 36, 3 + 5, 9, 18})) << "entries centred on the row";
}

TEST(PopupLayout, CollapsedIsTheBadgeSquareAndOnlyThenTakesClicks) {
    const std::vector<Size> items{{294, 34}};
    const auto l = layoutPopup(stateWith(0), items, nullptr);
    EXPECT_EQ(l.size, (Size{26, 26}));
    EXPECT_EQ(l.badge, (Rect{0, 0, 26, 26}));
    EXPECT_TRUE(l.badgeTakesClicks);

    const auto half = layoutPopup(stateWith(0.5), items, nullptr);
    EXPECT_EQ(half.size, (Size{163, 33}));
    // The offsets are (163 - 300) / 2 and (33 - 40) / 2. The panel keeps its full size while the
    // view grows around its middle.
    EXPECT_EQ(half.panel, (Rect{-68.5, -3.5, 300, 40})) << "centred: the view shows the panel's middle";
    ASSERT_TRUE(half.badge);
    EXPECT_FALSE(half.badgeTakesClicks);
    EXPECT_EQ(half.reveal.badgeOpacity, 0);
    EXPECT_EQ(half.reveal.panelOpacity, 0.5);
    EXPECT_DOUBLE_EQ(half.reveal.panelScale, 0.95);
}

TEST(PopupLayout, DetailHeightFramesThePaneBelowTheDivider) {
    PopupState s;
    s.detail = PopupDetail{PanelSpelling{}};
    s.detailAbove = false;
    const std::vector<Size> items{{200, 28}};
    struct Case {
        std::optional<double> height;
        double column;
    };
    for (const auto& c : {Case{121, 121}, Case{0.5, 1}, Case{std::nullopt, 81}}) {
        s.detailHeight = c.height;
        // Answers -1 for any width but 320, so measuring at a wrong width shows up in the result.
        // With no height set, the measured 80 gains 1 and the column is 81; a set height of 121 is
        // used as it is.
        const auto l = layoutPopup(s, items, [](double width) { return width == 320 ? 80.0 : -1; });
        ASSERT_TRUE(l.column);
        EXPECT_EQ(l.column->height, c.column);
        EXPECT_EQ(l.column->width, 320);
        EXPECT_EQ(l.size, (Size{326, 28 + c.column + 6}));
    }
}

TEST(PopupMetrics, ButtonsAndBadgeFace) {
    // Small content meets a minimum size, as the width of 32 for content 4 wide shows, while
    // content 30 high keeps its height.
    EXPECT_EQ(PopupMetrics::buttonSize({16, 16}, false), (Size{36, 28}));
    EXPECT_EQ(PopupMetrics::buttonSize({4, 30}, false), (Size{32, 30}));
    EXPECT_EQ(PopupMetrics::buttonSize({10, 10}, true), (Size{22, 20}));
    EXPECT_EQ(PopupMetrics::badgeFaceSide(26), 19.5);
    EXPECT_EQ(PopupMetrics::badgeCornerRadius(26), 7);
}

}  // namespace
}  // namespace tekstush
