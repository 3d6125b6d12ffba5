/*
 * Checks how the caret's rectangle and the focused element are found through the accessibility
 * interface, with a fake in its place. A reported rectangle is first judged for plausibility, then
 * corrected or replaced with the help of the neighbouring characters. Focus is asked of the
 * application first and of the whole system second.
 */
#include "Core/System/AX.h"
#include "Platform/Fake/FakeAccessibility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tekstush {
namespace {

// The height must lie above 0 and below 400 and the width below 20000, with the limits themselves
// excluded. A zero width is normal for a caret, but not at the origin, where it looks like an
// unfilled answer. Infinity and NaN are refused.
TEST(AX, PlausibleCaret) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Rect rect;
        bool plausible;
    };
    const Case cases[] = {
        {{0, 0, 0, 10}, false},     {{0, 0, 1, 10}, true},        {{5, 0, 0, 10}, true},
        {{0, 5, 0, 10}, true},      {{10, 10, 2, 0}, false},      {{10, 10, 2, 400}, false},
        {{10, 10, 2, 399.9}, true}, {{10, 10, 20000, 12}, false}, {{10, 10, 19999, 12}, true},
        {{10, 10, inf, 12}, false}, {{10, 10, nan, 12}, false},   {{10, 10, 2, -3}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AX::isPlausibleCaret(c.rect), c.plausible)
            << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x" << c.rect.height;
}

using Bounds = std::map<std::pair<std::int64_t, std::int64_t>, Rect>;

// The keys of bounds are pairs of location and length, so {3, 1} is the character just before a
// caret at 4.
struct CaretCase {
    const char* name;
    std::optional<AXRange> range;
    Bounds bounds;
    std::optional<Rect> expected;
};

TEST(AX, RangeCaretBounds) {
    // The two glyphs differ in top and height, so the expected rectangle shows which one supplied
    // the line.
    const Rect glyphB{100, 50, 8, 16};  // the character before the caret at 4: right edge 108
    const Rect glyphA{108, 51, 9, 17};  // the character at the caret
    const Rect zeroAtOrigin{0, 0, 0, 0};
    // A plausible empty range keeps its x and width but takes top and height from a character
    // whose edge it touches. At 108.5 it is half a point from the edge at 100 + 8 = 108, which
    // counts as touching; at 109 it is a full point away, which does not. An implausible or absent
    // rectangle is replaced by one of width 1, at the right edge of the previous character or the
    // left edge of the one at the caret.
    const CaretCase cases[] = {
        {"no range", std::nullopt, {}, std::nullopt},
        {"negative location", AXRange{-1, 0}, {{{-1, 0}, glyphA}}, std::nullopt},
        {"non-empty plausible range unchanged",
         AXRange{4, 3},
         {{{4, 3}, {108, 40, 30, 30}}, {{3, 1}, glyphB}, {{4, 1}, glyphA}},
         Rect{108, 40, 30, 30}},
        {"empty range takes the touching previous character's line",
         AXRange{4, 0},
         {{{4, 0}, {108.5, 40, 0, 30}}, {{3, 1}, glyphB}, {{4, 1}, glyphA}},
         Rect{108.5, 50, 0, 16}},
        {"previous character a point away: the next one's line",
         AXRange{4, 0},
         {{{4, 0}, {109, 40, 0, 30}}, {{3, 1}, glyphB}, {{4, 1}, {109.5, 51, 9, 17}}},
         Rect{109, 51, 0, 17}},
        {"no neighbour touches: own rectangle",
         AXRange{4, 0},
         {{{4, 0}, {120, 40, 0, 30}}, {{3, 1}, glyphB}, {{4, 1}, glyphA}},
         Rect{120, 40, 0, 30}},
        {"implausible own rectangle after a character: just right of it",
         AXRange{4, 0},
         {{{4, 0}, zeroAtOrigin}, {{3, 1}, glyphB}, {{4, 1}, glyphA}},
         Rect{108, 50, 1, 16}},
        {"missing own rectangle at the start: the first character",
         AXRange{0, 0},
         {{{0, 1}, glyphA}},
         Rect{108, 51, 1, 17}},
        {"implausible at the start and no plausible first character",
         AXRange{0, 0},
         {{{0, 0}, zeroAtOrigin}, {{0, 1}, zeroAtOrigin}},
         std::nullopt},
        {"implausible non-empty range: the character at its start",
         AXRange{4, 2},
         {{{4, 2}, {0, 0, 0, 500}}, {{3, 1}, glyphB}, {{4, 1}, glyphA}},
         Rect{108, 51, 1, 17}},
        {"empty range, previous character implausible: the one at the caret",
         AXRange{4, 0},
         {{{3, 1}, {1, 1, 1, 0}}, {{4, 1}, glyphA}},
         Rect{108, 51, 1, 17}},
    };
    for (const auto& c : cases) {
        FakeAccessibility ax;
        auto field = ax.add("/field", {.selectedRange = c.range, .rangeBounds = c.bounds});
        EXPECT_EQ(AX::rangeCaretBounds(ax, field), c.expected) << c.name;
        // The field offers nothing but a range and its bounds, so the general lookup must give the
        // same answer.
        EXPECT_EQ(AX::caretBounds(ax, field), c.expected) << c.name;
    }
}

// The application's own answer wins over the system focus. Without one, the system's element is
// returned even if it belongs to another process, here 8 instead of 7.
TEST(AX, FocusedElementFallsBackToTheSystemFocus) {
    FakeAccessibility ax;
    auto app = ax.add("/app", {.pid = 7});
    auto own = ax.add("/app/field", {.pid = 7});
    auto other = ax.add("/other/field", {.pid = 8});

    ax.setApplication(7, app, own);
    ax.setSystemFocus(other, 8);
    auto found = AX::focusedElement(ax, 7);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, own);
    // 0.2 is the timeout set when the caller names none.
    EXPECT_DOUBLE_EQ(found->timeout, 0.2);

    ax.setApplication(7, app, std::nullopt);
    EXPECT_EQ(AX::focusedElement(ax, 7, 0.05), other);
    // The caller's timeout must also reach an element found through the fallback.
    EXPECT_DOUBLE_EQ(AX::focusedElement(ax, 7, 0.05)->timeout, 0.05);
    EXPECT_EQ(AX::focusedElement(ax, 99), other);

    ax.setSystemFocus(std::nullopt, std::nullopt);
    EXPECT_FALSE(AX::focusedElement(ax, 7));
}

}  // namespace
}  // namespace tekstush
