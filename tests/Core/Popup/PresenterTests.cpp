/*
 * Drives PopupPresenter through showing and hiding a panel, with a fake panel that records what it
 * is told and a queue whose time moves only when a test advances it. The usual order is place,
 * which sets the resting frame, then present or dismiss, then advancing the queue so that the
 * frame ticks run. After that the tests read the panel's alpha, frame and scale, and count the
 * completions. Turning round in the middle of a transition is covered as well.
 */
#include "Core/Popup/PopupPresenter.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

// Keeps the last value of each setting and counts the calls that tests need to compare, so a
// needless frame write or a second hiding can be noticed. The second argument of setFrame is
// ignored.
class FakePanel final : public PopupPanelSurface {
public:
    bool visible = false;
    Rect currentFrame;
    double alpha = 1;
    bool ignoresMouse = false;
    ContentScale scale;
    int fronts = 0, outs = 0, frameWrites = 0;

    bool isVisible() const override { return visible; }
    Rect frame() const override { return currentFrame; }
    void setFrame(const Rect& f, bool) override {
        currentFrame = f;
        ++frameWrites;
    }
    void setAlpha(double a) override { alpha = a; }
    void setIgnoresMouseEvents(bool i) override { ignoresMouse = i; }
    void orderFront() override {
        visible = true;
        ++fronts;
    }
    void orderOut() override {
        visible = false;
        ++outs;
    }
    ContentScale contentScale() const override { return scale; }
    void setContentScale(const ContentScale& s) override { scale = s; }
};

// Declaration order matters: the queue takes the clock's address and the presenter takes panel,
// queue and clock, so those must be built first. Destruction runs the other way, and the presenter
// goes before what it refers to.
struct PresenterTest : ::testing::Test {
    FakeClock clock;
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>(&clock);
    FakePanel panel;
    PopupPresenter presenter{panel, queue, clock};
    const Rect resting{100, 200, 300, 40};
};

// With no duration the completion, the final frame and the hiding all happen inside the calls. The
// queue is never advanced here and must end up empty.
TEST_F(PresenterTest, ZeroDurationShowsAndHidesInTheSameCall) {
    presenter.duration = 0;
    presenter.place(resting, true);
    int done = 0;
    presenter.present([&] { ++done; });
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(panel.visible);
    EXPECT_EQ(panel.alpha, 1);
    EXPECT_EQ(panel.currentFrame, resting);
    EXPECT_TRUE(panel.scale.isIdentity());
    presenter.dismiss();
    EXPECT_FALSE(panel.visible);
    EXPECT_EQ(queue->pendingCount(), 0u);
}

TEST_F(PresenterTest, AppearsWithFadeSlideAndScaleThenRunsTheCompletionOnce) {
    struct Case {
        bool above;
        double startY;
        bool fromBottom;
    };
    // The y axis points up, so a panel above the selection starts lower, at 200 - 8 = 192, and one
    // below it starts at 208.
    for (const auto& c : {Case{true, 192, true}, Case{false, 208, false}}) {
        FakePanel p;
        PopupPresenter pr{p, queue, clock};
        pr.place(resting, c.above);
        int done = 0;
        pr.present([&] { ++done; });
        // The first frame: transparent, 8 points nearer the selection, shrunk about the facing edge.
        EXPECT_EQ(p.alpha, 0);
        EXPECT_EQ(p.currentFrame.y, c.startY);
        EXPECT_EQ(p.scale, (ContentScale{0.85, c.fromBottom}));
        queue->advance(0.1);
        // Halfway through the 0.2 s the cubic ease-out has reached 1 - 0.5³ = 0.875. The tolerance
        // allows for ticks that do not fall exactly on 0.1 s.
        const double c1 = 1 - 0.5 * 0.5 * 0.5;
        EXPECT_NEAR(p.alpha, c1, 0.05);
        EXPECT_EQ(done, 0);
        queue->advance(0.2);
        EXPECT_EQ(done, 1);
        EXPECT_EQ(p.alpha, 1);
        EXPECT_EQ(p.currentFrame, resting);
        EXPECT_TRUE(p.scale.isIdentity());
        EXPECT_EQ(queue->pendingCount(), 0u) << "the frame timer stops when nothing moves";
    }
}

TEST_F(PresenterTest, PresentOnAShownPanelRunsTheNewCompletionAtOnce) {
    presenter.place(resting, true);
    presenter.present();
    queue->advance(1);
    const int writes = panel.frameWrites;
    int done = 0;
    presenter.present([&] { ++done; });
    EXPECT_EQ(done, 1);
    // A panel already at rest is not animated again, so its frame is not written either.
    EXPECT_EQ(panel.frameWrites, writes);
}

// A reversal starts from the value reached, not from 0, and takes only the matching part of the
// full time. From 0.75 the way back lasts 0.2 × 0.25 = 0.05 s. Mouse events, shut off by the
// dismissal, must be let in again.
TEST_F(PresenterTest, PresentDuringDisappearanceReversesForTheRemainingShare) {
    presenter.place(resting, true);
    presenter.present();
    queue->advance(1);
    presenter.dismiss();
    EXPECT_TRUE(panel.ignoresMouse);
    queue->advance(0.08);  // ease-in over 0.16 s: half the time leaves 0.75 (ticks fall on frames)
    const double value = presenter.progress().value;
    EXPECT_NEAR(value, 0.75, 0.04);
    int done = 0;
    presenter.present([&] { ++done; });
    EXPECT_FALSE(panel.ignoresMouse);
    EXPECT_EQ(panel.fronts, 2);
    EXPECT_EQ(presenter.progress().origin, value);
    EXPECT_EQ(presenter.progress().curve, TransitionCurve::easeOut);
    EXPECT_NEAR(presenter.progress().duration, 0.2 * (1 - value), 1e-12);
    queue->advance(0.2 * (1 - value) + 0.01);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(panel.visible);
}

TEST_F(PresenterTest, DismissOnHiddenOrDisappearingPanelDropsTheCompletionOnly) {
    int done = 0;
    presenter.place(resting, true);
    presenter.present([&] { ++done; });
    presenter.dismiss();  // still appearing: disappears
    queue->advance(1);
    // The completion belongs to an appearance that never finished, so it is dropped and not run
    // late.
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(panel.visible);
    EXPECT_EQ(panel.outs, 1);
    presenter.dismiss();
    EXPECT_EQ(panel.outs, 1);
    EXPECT_EQ(queue->pendingCount(), 0u);

    presenter.present();
    queue->advance(1);
    presenter.dismiss();
    // The copy is taken before time moves on, so an equal start afterwards proves that the second
    // dismissal did not restart the transition.
    const auto running = presenter.progress();
    queue->advance(0.05);
    presenter.dismiss();
    EXPECT_EQ(presenter.progress().start, running.start) << "a running disappearance is left alone";
    queue->advance(1);
    EXPECT_FALSE(panel.visible);
}

TEST_F(PresenterTest, ReducedMotionOnlyFades) {
    presenter.reducesMotion = true;
    presenter.place(resting, false);
    presenter.present();
    queue->advance(0.05);
    EXPECT_GT(panel.alpha, 0);
    EXPECT_LT(panel.alpha, 1);
    // Checked in mid-transition, while alpha lies between 0 and 1: the frame is already at rest
    // and the scale is untouched.
    EXPECT_EQ(panel.currentFrame, resting);
    EXPECT_TRUE(panel.scale.isIdentity());
}

TEST_F(PresenterTest, PlaceMovesAShownPanelAtOnce) {
    presenter.place(resting, true);
    presenter.present();
    queue->advance(1);
    // The queue is not advanced after this call, so the new frame must be written directly.
    presenter.place({10, 20, 30, 40}, false);
    EXPECT_EQ(panel.currentFrame, (Rect{10, 20, 30, 40}));
}

}  // namespace
}  // namespace tekstush
