/*
 * Puts up a label for the popup button under the mouse by way of a delayed task on a queue. Each
 * request cancels the pending task and posts another, which asks for the placement only when it
 * runs, then measures the text and picks a spot on the panel's screen. Hiding cancels the task too
 * and notes the time, so that a label requested soon afterwards skips the delay.
 */
#include "Core/Popup/PopupTooltip.h"

#include "Core/System/ScreenGeometry.h"

#include <algorithm>
#include <cmath>

namespace tekstush {

PopupTooltipController::PopupTooltipController(PopupTooltipSurface& surface, Screens& screens,
                                               std::shared_ptr<TaskQueue> queue, const Clock& clock)
    : surface_(surface), screens_(screens), queue_(std::move(queue)), clock_(clock) {}

PopupTooltipController::~PopupTooltipController() {
    cancelTask();
}

void PopupTooltipController::cancelTask() {
    if (showTask_ != 0) queue_->cancel(showTask_);
    showTask_ = 0;
}

void PopupTooltipController::show(std::string id, std::u16string text, PlacementProvider placement) {
    cancelTask();
    currentID_ = id;
    const bool immediate = surface_.isVisible() || (lastHidden_ && clock_.uptime() - *lastHidden_ < graceAfterHiding);
    // The queue is shared and may outlive the controller; once the controller is gone its own
    // shared pointer is too, so the lock fails and the task does nothing.
    auto task = [weak = std::weak_ptr<PopupTooltipController*>(self_), id = std::move(id), text = std::move(text),
                 placement = std::move(placement)] {
        const auto self = weak.lock();
        if (!self) return;
        auto& controller = **self;
        controller.showTask_ = 0;
        if (controller.currentID_ != id) return;
        const auto where = placement ? placement() : std::nullopt;
        if (!where) return;
        controller.display(text, *where);
    };
    showTask_ = immediate ? queue_->postAfter(0, std::move(task)) : queue_->postAfter(delay, std::move(task));
}

void PopupTooltipController::hide() {
    cancelTask();
    currentID_.reset();
    if (surface_.isVisible()) {
        surface_.hide();
        lastHidden_ = clock_.uptime();
    }
}

Rect PopupTooltipController::frame(Size size, const Placement& p, const Rect& v) {
    const double w = size.width, h = size.height;
    const double aboveY = p.panelFrame.maxY() + 6;
    const double belowY = p.panelFrame.minY() - 6 - h;
    // With y up, a panel top at 700 and a label 20 high give 706 to 726 above; if the visible
    // frame ends at 728, that passes 724 and the label goes below.
    double y;
    if (p.above)
        y = aboveY + h > v.maxY() - 4 ? belowY : aboveY;
    else
        y = belowY < v.minY() + 4 ? aboveY : belowY;
    double x = p.buttonMidX - w / 2;
    x = std::max(x, v.minX() + 4);
    // The right edge is applied last, so it wins when a label is too wide for both margins.
    x = std::min(x, v.maxX() - w - 4);
    return {std::round(x), std::round(y), w, h};
}

void PopupTooltipController::display(const std::u16string& text, const Placement& p) {
    const Size size = surface_.fittingSize(text);
    const auto screen = ScreenGeometry::screen(screens_, {p.buttonMidX, p.panelFrame.y + p.panelFrame.height / 2});
    const Rect visible = screen ? screen->visibleFrame : p.panelFrame.outset(1000);
    surface_.show(text, frame(size, p, visible));
}

}  // namespace tekstush
