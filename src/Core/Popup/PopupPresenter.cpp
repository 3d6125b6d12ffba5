/*
 * Drives a panel's fade, slide and scale from one progress value, 0 for hidden and 1 for at rest.
 * Showing and dismissing only give that value a new target and then tick; each tick steps it,
 * writes the frame and keeps the timer running until the value meets the target. Placing the panel
 * swaps the resting frame underneath, so a move during a fade takes effect at the current
 * progress.
 */
#include "Core/Popup/PopupPresenter.h"

#include <algorithm>

namespace tekstush {

PopupPresenter::PopupPresenter(PopupPanelSurface& panel, std::shared_ptr<TaskQueue> queue, const Clock& clock)
    : panel_(panel), clock_(clock), timer_(std::move(queue), [this] { tick(); }) {}

void PopupPresenter::present(std::function<void()> completion) {
    onPresented_ = std::move(completion);
    panel_.setIgnoresMouseEvents(false);
    if (!panel_.isVisible()) {
        // The first frame on screen is transparent, shifted and shrunk.
        progress_ = {};
        apply(true);
    }
    panel_.orderFront();
    // The time shrinks with the distance left: from progress 0.5 and a duration of 0.2, the rest
    // takes 0.1 s.
    progress_.animate(1, duration * (1 - progress_.value), TransitionCurve::easeOut, clock_.uptime());
    tick();
}

void PopupPresenter::dismiss() {
    onPresented_ = nullptr;
    // A second dismissal during the fade-out stops here, so the running tween isn't restarted.
    if (!panel_.isVisible() || progress_.target == 0) return;
    // A fading panel lets clicks through to the window below.
    panel_.setIgnoresMouseEvents(true);
    progress_.animate(0, duration * 0.8 * progress_.value, TransitionCurve::easeIn, clock_.uptime());
    tick();
}

void PopupPresenter::place(const Rect& frame, bool isAboveAnchor) {
    restingFrame_ = frame;
    isAboveAnchor_ = isAboveAnchor;
    apply(true);
}

void PopupPresenter::tick() {
    progress_.step(clock_.uptime());
    if (progress_.value != 0 || progress_.target != 0) {
        apply(false);
        if (progress_.value != progress_.target) {
            timer_.start();
        } else {
            timer_.stop();
            if (progress_.target == 1 && onPresented_) {
                // Emptied before the call, so a completion that presents again keeps the new
                // callback it sets.
                auto completion = std::move(onPresented_);
                onPresented_ = nullptr;
                completion();
            }
        }
        return;
    }
    timer_.stop();
    if (panel_.isVisible()) panel_.orderOut();
    applyScale(1);
}

void PopupPresenter::apply(bool display) {
    const double c = std::clamp(progress_.value, 0.0, 1.0);
    panel_.setAlpha(c);
    const bool still = c >= 1 || reducesMotion;
    const double offset = still ? 0 : (1 - c) * 8;
    // At progress 0.5 the offset is 4 points and the scale 0.925.
    Rect frame = restingFrame_;
    // Both sides start nearer the selection: one above rises into place, one below sinks.
    frame.y += isAboveAnchor_ ? -offset : offset;
    if (panel_.frame() != frame) panel_.setFrame(frame, display);
    applyScale(still ? 1 : 0.85 + 0.15 * c);
}

void PopupPresenter::applyScale(double scale) {
    const ContentScale wanted{scale, isAboveAnchor_};
    if (panel_.contentScale() != wanted) panel_.setContentScale(wanted);
}

}  // namespace tekstush
