/*
 * Computes tween values from the time passed in, runs a repeating frame task on a queue and maps
 * expansion progress to the popup's looks. The tweens hold no clock, so step must be called for
 * each frame.
 */
#include "Core/Popup/Animation.h"

#include <algorithm>
#include <cmath>

namespace tekstush {

double eased(TransitionCurve curve, double t) {
    switch (curve) {
        case TransitionCurve::easeOut:
            return 1 - (1 - t) * (1 - t) * (1 - t);
        case TransitionCurve::easeIn:
            return t * t;
        case TransitionCurve::linear:
            return t;
    }
    return t;
}

// Starting from the current value lets a running tween change its target without a jump.
void AnimatedValue::animate(double to, double seconds, TransitionCurve newCurve, double now) {
    origin = value;
    target = to;
    duration = seconds;
    curve = newCurve;
    start = now;
    if (seconds <= 0) value = to;
}

// Past the end the value becomes exactly the target, which makes the first test true from then on.
void AnimatedValue::step(double now) {
    if (value == target) return;
    if (duration > 0) {
        const double t = (now - start) / duration;
        if (t < 1) {
            value = origin + (target - origin) * eased(curve, std::clamp(t, 0.0, 1.0));
            return;
        }
    }
    value = target;
}

FrameTimer::FrameTimer(std::shared_ptr<TaskQueue> queue, std::function<void()> tick)
    : queue_(std::move(queue)), tick_(std::move(tick)) {}

FrameTimer::~FrameTimer() {
    stop();
}

void FrameTimer::start() {
    if (pending_ == 0) schedule();
}

void FrameTimer::stop() {
    if (pending_ == 0) return;
    queue_->cancel(pending_);
    pending_ = 0;
}

void FrameTimer::schedule() {
    // The task holds the timer weakly: a tick that ends the timer's owner must not touch it after.
    pending_ = queue_->postAfter(interval, [weak = std::weak_ptr<FrameTimer*>(self_)] {
        const auto self = weak.lock();
        if (!self) return;
        FrameTimer& timer = **self;
        // Scheduling comes before the tick so that a tick calling stop cancels the next frame.
        timer.schedule();
        // The copy stays alive if the tick destroys the timer.
        const auto tick = timer.tick_;
        tick();
    });
}

double roundPoint(double value) {
    return std::round(value);
}

// For size 26 and progress 0.5: radius 8.5, badge opacity 0, panel opacity 0.5, scale 0.95.
PopupRevealFrame PopupExpansion::frame(double progress, double iconSize) {
    const double p = std::clamp(progress, 0.0, 1.0);
    const double r0 = roundPoint(iconSize * 0.28);
    return {
        .cornerRadius = r0 + p * (10 - r0),
        .badgeOpacity = 1 - std::min(p / 0.35, 1.0),
        .panelOpacity = std::clamp((p - 0.2) / 0.6, 0.0, 1.0),
        .panelScale = 0.9 + 0.1 * p,
    };
}

}  // namespace tekstush
