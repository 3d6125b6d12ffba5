/*
 * Checks the picking of a screen region at three levels: one view's mouse and key handling, the
 * overlay that puts a view on each screen, and the highlight round a chosen region. Three
 * coordinate systems meet here. Views measure upwards from their own lower left corner, screens
 * and the pointer upwards from the primary screen's bottom, and shots, windows and regions
 * downwards from its top. The expected rectangles follow from flipping y between them.
 */
#include "Core/ScreenText/RecordingPanels.h"
#include "Core/ScreenText/ScreenSelectionOverlay.h"
#include "Core/ScreenText/ScreenSelectionView.h"
#include "Platform/Fake/FakeScreens.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using testing::RecordingPanels;

// A 1000 × 800 screen with two overlapping windows, the front one first.
struct View {
    ScreenSelectionView view{{{100, 100, 300, 200}, {50, 50, 200, 200}}};
    std::vector<Rect> selected;
    int cancels = 0;
    // The callbacks capture this, so the struct must not be copied or moved once built.
    View() {
        view.setBounds({0, 0, 1000, 800});
        view.onSelect = [this](const Rect& r) { selected.push_back(r); };
        view.onCancel = [this] { ++cancels; };
    }
    void drag(Point from, Point to) {
        view.mouseDown(from);
        view.mouseDragged(to);
        view.mouseUp(to);
    }
};

TEST(ScreenSelectionView, AClickTakesTheFrontWindowUnderItAndCancelsOverTheDesktop) {
    View v;
    v.drag({120, 120}, {120, 120});  // in both windows: the front one
    v.drag({60, 60}, {60, 60});
    ASSERT_EQ(v.selected, (std::vector<Rect>{{100, 100, 300, 200}, {50, 50, 200, 200}}));
    v.drag({900, 700}, {900, 700});
    EXPECT_EQ(v.cancels, 1);
}

TEST(ScreenSelectionView, SmallDragsAreClicksAndOnlyFourByFourSelects) {
    View v;
    v.drag({120, 120}, {123, 123});  // 3 × 3 never becomes a selection
    EXPECT_EQ(v.selected, (std::vector<Rect>{{100, 100, 300, 200}}));

    // 4 × 1 becomes a selection while dragging, but is released as a click over the desktop.
    v.view.mouseDown({600, 600});
    // One side of 4 is enough to show the rectangle during the drag. The release asks for 4 on
    // both sides.
    EXPECT_TRUE(v.view.mouseDragged({604, 601}));
    EXPECT_EQ(v.view.layers().current, (Rect{600, 600, 4, 1}));
    v.view.mouseUp({604, 601});
    EXPECT_EQ(v.cancels, 1);

    v.drag({500, 500}, {504, 504});
    EXPECT_EQ(v.selected.back(), (Rect{500, 500, 4, 4}));
}

TEST(ScreenSelectionView, ADragLeavingTheScreenIsClippedToIt) {
    View v;
    // The raw rectangle is 300 × 150 with its corner at (900, -50). What remains inside 1000 × 800
    // is 100 × 100.
    v.drag({900, 100}, {1200, -50});
    EXPECT_EQ(v.selected, (std::vector<Rect>{{900, 0, 100, 100}}));
}

TEST(ScreenSelectionView, HoverOutlinesTheFrontWindowAndRedrawsOnlyOnChange) {
    View v;
    EXPECT_TRUE(v.view.mouseMoved({120, 120}));
    auto layers = v.view.layers();
    EXPECT_EQ(layers.current, (Rect{100, 100, 300, 200}));
    // The border lies half a point outside the window on every side: 100 - 0.5 = 99.5 and 300 + 1
    // = 301.
    EXPECT_EQ(layers.border, (Rect{99.5, 99.5, 301, 201}));
    EXPECT_TRUE(layers.accentBorder);
    // The pointer is still in the same window, so there is nothing to redraw.
    EXPECT_FALSE(v.view.mouseMoved({130, 130}));
    EXPECT_TRUE(v.view.mouseMoved({60, 60}));
    EXPECT_TRUE(v.view.mouseExited());
    EXPECT_FALSE(v.view.layers().current);
    EXPECT_FALSE(v.view.mouseMoved({900, 700}));

    // While the button is held the hover stays as it was.
    v.view.mouseDown({900, 700});
    EXPECT_FALSE(v.view.mouseMoved({120, 120}));
}

TEST(ScreenSelectionView, EscAndARightClickCancelOtherKeysAreNotTaken) {
    View v;
    // The return value tells whether the key was taken. Key 36 is not, and must not cancel either.
    EXPECT_FALSE(v.view.keyDown(36));
    EXPECT_EQ(v.cancels, 0);
    EXPECT_TRUE(v.view.keyDown(53));
    v.view.rightMouseDown();
    EXPECT_EQ(v.cancels, 2);
}

TEST(ScreenSelectionView, TheSizeLabelStaysOnScreenAndTheHintGoesWithASelection) {
    struct Case {
        const char* name;
        Point from, to;
        Rect label;
    };
    // Labels end at the selection's right edge: 700 - 84 = 616. With the selection's bottom at 10,
    // a label below it would start at 10 - 6 - 20 = -16, so it goes 6 points above that edge
    // instead. In the last case 50 - 76 = -26 is off the screen, and 4 is used.
    const Case cases[] = {
        // "300 × 200": 9 characters, 83.5 points wide; 6 points below the lower edge.
        {"below the selection", {400, 300}, {700, 500}, {616, 274, 84, 20}},
        {"near the bottom: inside", {400, 10}, {700, 210}, {616, 16, 84, 20}},
        {"near the left edge: 4 points from it", {0, 300}, {50, 500}, {4, 274, 76, 20}},
    };
    for (const auto& c : cases) {
        View v;
        EXPECT_TRUE(v.view.layers().hintFrame) << c.name;
        v.view.mouseDown(c.from);
        v.view.mouseDragged(c.to);
        const auto layers = v.view.layers();
        EXPECT_EQ(layers.sizeFrame, c.label) << c.name;
        EXPECT_FALSE(layers.hintFrame) << c.name;
        EXPECT_FALSE(layers.accentBorder) << c.name;
    }
    View v;
    v.view.mouseDown({400, 300});
    // The size is rounded to whole points: 300.4 gives 300 and 200.5 gives 201.
    v.view.mouseDragged({700.4, 500.5});
    EXPECT_EQ(v.view.layers().sizeText, u"300 × 201");
    EXPECT_EQ(v.view.layers().hintFrame, std::nullopt);
    View idle;
    EXPECT_EQ(idle.view.layers().hintFrame, (Rect{305, 716, 390, 24}));
}

// Two screens side by side, tops aligned: the primary 1440 × 900, the second 1920 × 1080 to its right.
struct Desk {
    FakeScreens screens;
    RecordingPanels panels;
    Desk() {
        screens.all = {{"primary", {0, 0, 1440, 900}, {0, 0, 1440, 900}},
                       {"second", {1440, -180, 1920, 1080}, {1440, -180, 1920, 1080}}};
    }
    std::vector<DisplayShot> shots() const {
        // The second screen's y is 0 here and not -180, because shots count down from the
        // primary's top. The primary has no shot.
        return {{"second", {1440, 0, 1920, 1080}, PixelImage(2, 2, std::vector<std::uint32_t>(4))}};
    }
};

TEST(ScreenSelectionOverlay, EachScreenGetsItsShotAndItsPartOfEveryWindow) {
    Desk desk;
    // Global frames: one window across both screens, one too small once clipped, one on the second only.
    ScreenSelectionOverlay overlay(desk.shots(), {{1340, 100, 200, 300}, {1430, 100, 30, 300}, {2000, 500, 100, 100}},
                                   desk.screens, desk.panels);
    const auto rects = overlay.windowRects();
    ASSERT_EQ(rects.size(), 2u);
    // The first window leaves 100 points on each screen, at y = 900 - 400 = 500 here and 1080 -
    // 400 = 680 on the second. The next window has 10 points here and is dropped, while its 20 on
    // the second screen are kept.
    EXPECT_EQ(rects[0], (std::vector<Rect>{{1340, 500, 100, 300}}));
    EXPECT_EQ(rects[1], (std::vector<Rect>{{0, 680, 100, 300}, {0, 680, 20, 300}, {560, 480, 100, 100}}));
    const auto panels = desk.panels.selections();
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_FALSE(panels[0]->hasPicture);  // no shot of that name: the panel shows black
    EXPECT_TRUE(panels[1]->hasPicture);
}

TEST(ScreenSelectionOverlay, FinishesOnceInGlobalCoordinatesAfterClosing) {
    Desk desk;
    desk.screens.pointer = {1500, 100};
    ScreenSelectionOverlay overlay(desk.shots(), {}, desk.screens, desk.panels);
    std::vector<std::optional<Rect>> finished;
    overlay.onFinish = [&](std::optional<Rect> region) {
        // Checked inside the callback, because the panels must already be closed when the region
        // is reported.
        for (const auto& p : desk.panels.selections()) EXPECT_EQ(p->closes, 1);
        finished.push_back(region);
    };
    overlay.show();
    const auto panels = desk.panels.selections();
    EXPECT_FALSE(panels[0]->key);
    EXPECT_TRUE(panels[1]->key);  // the screen under the pointer takes the keyboard
    EXPECT_TRUE(overlay.view(0).layers().hintFrame);
    EXPECT_TRUE(overlay.view(1).layers().hintFrame);

    overlay.view(1).mouseDown({10, 1070});
    overlay.view(1).mouseDragged({110, 1020});
    overlay.view(1).mouseUp({110, 1020});
    overlay.view(0).keyDown(53);  // too late
    ASSERT_EQ(finished.size(), 1u);
    // x is 1440 + 10, and y is 1080 - 1070 = 10 from the top.
    EXPECT_EQ(finished[0], (Rect{1450, 10, 100, 50}));
    // Finishing has already closed the panels, so this call must not close them again.
    overlay.close();
    EXPECT_EQ(panels[0]->closes, 1);
}

TEST(ScreenSelectionOverlay, AWindowAlreadyUnderThePointerIsOutlinedFromTheStart) {
    Desk desk;
    // No mouse event has come yet, so show itself has to find the window. The pointer's 350
    // upwards is 900 - 350 = 550 downwards, between 500 and 600.
    desk.screens.pointer = {2050, 350};  // inside the window on the second screen
    ScreenSelectionOverlay overlay(desk.shots(), {{2000, 500, 100, 100}}, desk.screens, desk.panels);
    overlay.show();
    EXPECT_EQ(overlay.view(1).layers().current, (Rect{560, 480, 100, 100}));
    EXPECT_TRUE(overlay.view(1).layers().accentBorder);
    EXPECT_FALSE(overlay.view(0).layers().current);
}

TEST(ScreenSelectionOverlay, EscReportsNothingOnce) {
    Desk desk;
    ScreenSelectionOverlay overlay(desk.shots(), {}, desk.screens, desk.panels);
    int calls = 0;
    overlay.onFinish = [&](std::optional<Rect> region) {
        ++calls;
        EXPECT_FALSE(region);
    };
    overlay.show();
    EXPECT_TRUE(desk.panels.selections()[0]->key);  // the pointer is on no screen: the first one
    overlay.view(0).keyDown(53);
    overlay.view(1).rightMouseDown();
    EXPECT_EQ(calls, 1);
}

TEST(ScreenRegionHighlight, HolesPerScreenAndOneFadeThenTheClose) {
    Desk desk;
    ManualQueue main;
    // The queue lives on the stack, so the deleter does nothing. It is declared before the
    // highlights and so outlives them.
    auto queue = std::shared_ptr<TaskQueue>(&main, [](TaskQueue*) {});
    ScreenRegionHighlight highlight({1400, 100, 100, 50}, desk.screens, desk.panels, queue);
    // The region splits at x = 1440 into 40 and 60 points. Its lower edge at 150 gives 900 - 150 =
    // 750 on one screen and 1080 - 150 = 930 on the other.
    EXPECT_EQ(highlight.holes(), (std::vector<std::optional<Rect>>{Rect{1400, 750, 40, 50}, Rect{0, 930, 60, 50}}));
    ScreenRegionHighlight away({100, 100, 50, 50}, desk.screens, desk.panels, queue);
    EXPECT_EQ(away.holes()[1], std::nullopt);

    highlight.show();
    // The first close starts the fade and the second adds nothing. The panels are closed and
    // destroyed once the queue's clock has passed the fade time.
    highlight.close();
    highlight.close();
    const auto panels = desk.panels.highlights();
    EXPECT_EQ(panels[0]->shows, 1);
    EXPECT_EQ(panels[0]->fades, 1);
    EXPECT_EQ(panels[0]->closes, 0);
    main.advance(ScreenRegionHighlight::fadeSeconds);
    EXPECT_EQ(panels[0]->closes, 1);
    EXPECT_EQ(panels[1]->closes, 1);
    EXPECT_FALSE(panels[0]->alive);
}

}  // namespace
}  // namespace tekstush
