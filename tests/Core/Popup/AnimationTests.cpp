/*
 * Pins the numbers of the popup's animation code: curve values, a value moving to a target, the
 * frame between badge and panel, and the per-frame timer. Times are passed in by hand and the
 * timer runs on a ManualQueue that the tests advance, so no result depends on real time. The timer
 * cases also cover a tick that stops or destroys its own timer.
 */
#include "Core/Popup/Animation.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

// The midpoints tell the curves apart: easeOut gives 1 − 0.5³ = 0.875, easeIn 0.5² = 0.25, and
// linear returns its input.
TEST(TransitionCurve, EasesAsSpecified) {
    struct Case {
        TransitionCurve curve;
        double t, expected;
    };
    for (const auto& c : std::vector<Case>{{TransitionCurve::easeOut, 0, 0},
                                           {TransitionCurve::easeOut, 0.5, 0.875},
                                           {TransitionCurve::easeOut, 1, 1},
                                           {TransitionCurve::easeIn, 0.5, 0.25},
                                           {TransitionCurve::linear, 0.3, 0.3}}) {
        EXPECT_DOUBLE_EQ(eased(c.curve, c.t), c.expected) << c.t;
    }
}

TEST(AnimatedValue, StepsAlongTheCurveAndLandsOnTheTarget) {
    AnimatedValue v;
    v.animate(1, 0.25, TransitionCurve::linear, 0);
    v.step(0.125);
    EXPECT_DOUBLE_EQ(v.value, 0.5);
    // Start plus duration, 0 + 0.25: here the value must equal the target exactly, not nearly.
    v.step(0.25);
    EXPECT_EQ(v.value, 1);
    EXPECT_EQ(v.target, 1);
}

TEST(AnimatedValue, StartInTheFutureHoldsTheOrigin) {
    AnimatedValue v{.value = 0.3};
    v.animate(1, 1, TransitionCurve::easeOut, 5);
    v.step(4);
    EXPECT_DOUBLE_EQ(v.value, 0.3);
}

TEST(AnimatedValue, NoDurationJumps) {
    AnimatedValue v{.value = 0.4};
    v.animate(0, 0, TransitionCurve::easeIn, 1);
    EXPECT_EQ(v.value, 0);
    // A negative duration set directly on the fields lands on the target at the first step;
    // animate above jumps without a step.
    v = {.value = 0.4, .target = 1, .origin = 0.4, .duration = -1};
    v.step(0);
    EXPECT_EQ(v.value, 1);
}

TEST(PopupExpansion, FramesAcrossTheProgress) {
    struct Case {
        double p, size, radius, badge, panel, scale;
    };
    // At size 26 the radius runs from round(7.28) = 7 to 10. The badge fades as 1 − p / 0.35 and
    // the panel appears as (p − 0.2) / 0.6, both held to 0…1, so p = 0.35 gives 0.15 / 0.6 = 0.25.
    for (const auto& c :
         std::vector<Case>{{0, 26, 7, 1, 0, 0.9},
                           {0.5, 26, 8.5, 0, 0.5, 0.95},
                           {1, 26, 10, 0, 1, 1},
                           {0.35, 26, 8.05, 0, 0.25, 0.935},
                           {0.2, 40, 11 + 0.2 * (10 - 11), 1 - 0.2 / 0.35, 0, 0.92},  // 40 × 0.28 = 11.2 → 11
                           {-1, 26, 7, 1, 0, 0.9},
                           {3, 26, 10, 0, 1, 1},
                           {0, 25, 7, 1, 0, 0.9}}) {  // 7.0 exactly
        const auto f = PopupExpansion::frame(c.p, c.size);
        EXPECT_NEAR(f.cornerRadius, c.radius, 1e-9) << c.p;
        EXPECT_NEAR(f.badgeOpacity, c.badge, 1e-9) << c.p;
        EXPECT_NEAR(f.panelOpacity, c.panel, 1e-9) << c.p;
        EXPECT_NEAR(f.panelScale, c.scale, 1e-9) << c.p;
    }
    // 18 × 0.28 = 5.04, 34 × 0.28 = 9.52: rounding to whole points.
    EXPECT_EQ(PopupExpansion::frame(0, 18).cornerRadius, 5);
    EXPECT_EQ(PopupExpansion::frame(0, 34).cornerRadius, 10);
}

TEST(FrameTimer, TicksEveryFrameUntilStopped) {
    auto queue = std::make_shared<ManualQueue>();
    int ticks = 0;
    FrameTimer* timerPtr = nullptr;
    FrameTimer timer(queue, [&] {
        if (++ticks == 3) timerPtr->stop();
    });
    timerPtr = &timer;
    timer.start();
    timer.start();  // no second chain
    queue->advance(1);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer.isRunning());
}

TEST(FrameTimer, ATickMayEndItsOwner) {
    auto queue = std::make_shared<ManualQueue>();
    // A first timer has to exist because an auto variable cannot be named in its own initializer,
    // and the real tick captures it.
    auto timer = std::make_unique<FrameTimer>(queue, [] {});
    int ticks = 0;
    timer = std::make_unique<FrameTimer>(queue, [&] {
        ++ticks;
        // Destroys the timer during its own tick; the empty queue below shows that no next frame
        // stayed scheduled.
        timer.reset();
    });
    timer->start();
    queue->advance(1);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(queue->pendingCount(), 0u);
}

}  // namespace
}  // namespace tekstush
