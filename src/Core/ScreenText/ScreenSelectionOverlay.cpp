/*
 * Covers each screen with a view and a panel, converts between global and view coordinates, and
 * brings the selections and cancels of all views together in finish(), which closes the panels and
 * reports once. The highlight that follows a pick likewise has one panel per screen, with a hole
 * where the region lies. Its fade is ended by a delayed task that owns the panels, so the
 * highlight itself may go earlier.
 */
#include "Core/ScreenText/ScreenSelectionOverlay.h"

#include "Core/System/ScreenGeometry.h"

namespace tekstush {

namespace {

// The part of a rectangle (screen coordinates) on a screen, in the screen's own coordinates.
std::optional<Rect> onScreen(const Rect& rect, const Rect& screenFrame) {
    auto part = intersection(rect, screenFrame);
    // A rectangle at x = 1500 on a screen that starts at x = 1440 lands at x = 60. Without an
    // overlap the result stays empty.
    if (part) {
        part->x -= screenFrame.x;
        part->y -= screenFrame.y;
    }
    return part;
}

}  // namespace

ScreenSelectionOverlay::ScreenSelectionOverlay(const std::vector<DisplayShot>& shots,
                                               const std::vector<Rect>& windowFrames, Screens& screens,
                                               ScreenTextPanels& panels)
    : screensService_(screens) {
    const auto all = screens.screens();
    screens_.reserve(all.size());
    for (const auto& info : all) {
        Screen screen{.info = info};
        // A screen without a name matches no shot; its picture stays empty and its panel is given
        // null.
        for (const auto& shot : shots)
            if (!info.name.empty() && shot.displayName == info.name) {
                screen.picture = shot.image;
                break;
            }
        std::vector<Rect> rects;
        for (const auto& frame : windowFrames) {
            const auto part = onScreen(ScreenGeometry::cocoaRect(screens, frame), info.frame);
            // Parts under 20 points in either direction are left out, so a 300 by 15 strip cannot
            // be picked. The order is kept, as the view takes the first match for the front-most
            // window.
            if (part && part->width >= 20 && part->height >= 20) rects.push_back(*part);
        }
        screen.view = std::make_unique<ScreenSelectionView>(std::move(rects));
        screen.view->setBounds({0, 0, info.frame.width, info.frame.height});
        const Point origin = info.frame.origin();
        // The origin is copied because info lives only as long as the constructor. Capturing this
        // is sound since the overlay can be neither copied nor moved.
        screen.view->onSelect = [this, origin](const Rect& rect) {
            finish(ScreenGeometry::quartzRect(screensService_,
                                              {rect.x + origin.x, rect.y + origin.y, rect.width, rect.height}));
        };
        screen.view->onCancel = [this] { finish(std::nullopt); };
        screens_.push_back(std::move(screen));
    }
    // Panels come in a second loop because they receive a pointer to the picture: in the first one
    // it would point into the local Screen that is then moved away.
    for (auto& screen : screens_)
        screen.panel =
            panels.makeSelectionPanel(screen.info, screen.picture ? &*screen.picture : nullptr, *screen.view);
}

ScreenSelectionOverlay::~ScreenSelectionOverlay() {
    close();
}

std::vector<std::vector<Rect>> ScreenSelectionOverlay::windowRects() const {
    std::vector<std::vector<Rect>> all;
    for (const auto& screen : screens_) all.push_back(screen.view->windowRects());
    return all;
}

void ScreenSelectionOverlay::show() {
    if (screens_.empty()) return;
    const Point pointer = screensService_.pointerLocation();
    // If the pointer is on no screen, the first one counts as key.
    std::size_t key = 0;
    for (std::size_t i = 0; i < screens_.size(); ++i) {
        const Rect& f = screens_[i].info.frame;
        if (pointer.x >= f.minX() && pointer.x < f.maxX() && pointer.y >= f.minY() && pointer.y < f.maxY()) {
            key = i;
            // The window a click would take shows before the pointer first moves.
            screens_[i].view->mouseMoved({pointer.x - f.x, pointer.y - f.y});
            break;
        }
    }
    for (std::size_t i = 0; i < screens_.size(); ++i)
        if (screens_[i].panel) screens_[i].panel->show(i == key);
}

void ScreenSelectionOverlay::close() {
    // open_ is true from construction, so closing works even before show(), and the destructor's
    // call after finish() does nothing.
    if (!open_) return;
    open_ = false;
    for (auto& screen : screens_)
        if (screen.panel) screen.panel->close();
}

void ScreenSelectionOverlay::finish(std::optional<Rect> region) {
    if (!onFinish) return;
    // Moved to a local so that the function outlives a receiver that gives up the overlay. A
    // moved-from std::function has an unspecified state, hence the explicit null that stops a
    // second report.
    auto done = std::move(onFinish);
    onFinish = nullptr;
    // Closed first, so the keyboard is free again whatever the receiver does.
    close();
    done(region);
}

ScreenRegionHighlight::ScreenRegionHighlight(const Rect& region, Screens& screens, ScreenTextPanels& panels,
                                             std::shared_ptr<TaskQueue> mainQueue)
    : mainQueue_(std::move(mainQueue)) {
    const Rect local = ScreenGeometry::cocoaRect(screens, region);
    for (const auto& info : screens.screens()) {
        // An empty hole is stored too, which keeps holes_ and panels_ in step with the screens.
        holes_.push_back(onScreen(local, info.frame));
        panels_.push_back(panels.makeHighlightPanel(info, holes_.back()));
    }
}

// Closes at once, without a fade. After close() the list is empty and the delayed task does the
// closing.
ScreenRegionHighlight::~ScreenRegionHighlight() {
    for (auto& panel : panels_)
        if (panel) panel->close();
}

void ScreenRegionHighlight::show() {
    for (auto& panel : panels_)
        if (panel) panel->show();
}

void ScreenRegionHighlight::close() {
    // The panels leave the member first, so a second call finds none and starts no second fade.
    auto taken = std::move(panels_);
    panels_.clear();
    if (taken.empty()) return;
    for (auto& panel : taken)
        if (panel) panel->fadeOut(fadeSeconds);
    // The task captures the panels and not this; otherwise destroying the highlight would cut the
    // fade short.
    mainQueue_->postAfter(fadeSeconds, [taken = std::move(taken)] {
        for (const auto& panel : taken)
            if (panel) panel->close();
    });
}

}  // namespace tekstush
