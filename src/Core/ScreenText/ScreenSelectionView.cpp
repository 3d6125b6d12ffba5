/*
 * Turns the pointer and key events of one screen into a dragged rectangle, a clicked window or a
 * cancel, and derives from the same state what to draw. A press sets the drag's start, dragging
 * builds the selection in place of the hovered window, and the release reports one of the two. The
 * caller redraws from layers() when an event answers true.
 */
#include "Core/ScreenText/ScreenSelectionView.h"

#include <algorithm>
#include <cmath>

namespace tekstush {

namespace {

// Rounds outwards to whole points: 10.4 to 15.6 becomes 10 to 16, a width of 6.
Rect integral(const Rect& r) {
    const double x = std::floor(r.minX()), y = std::floor(r.minY());
    return {x, y, std::ceil(r.maxX()) - x, std::ceil(r.maxY()) - y};
}

std::u16string number(double value) {
    const auto digits = std::to_string(static_cast<long long>(std::round(value)));
    return {digits.begin(), digits.end()};
}

}  // namespace

ScreenSelectionView::Layers ScreenSelectionView::layers() const {
    Layers layers;
    layers.bounds = bounds_;
    layers.current = selection_ ? selection_ : hoveredWindow_;
    if (layers.current) layers.border = layers.current->outset(0.5);
    layers.accentBorder = !selection_;
    if (selection_) {
        const Rect& s = *selection_;
        layers.sizeText = number(s.width) + u" × " + number(s.height);
        // The width is estimated from the character count: "300 × 200" has 9, giving 9 * 7.5 + 16
        // = 83.5.
        const double width = double(layers.sizeText.size()) * 7.5 + 16, height = 20;
        double y = s.minY() - height - 6;
        // y grows upwards, so the label sits below the selection unless it would come within 4
        // points of the bottom. With minY at 28 it would start at 2, so it moves inside, to 34.
        if (y < bounds_.minY() + 4) y = s.minY() + 6;
        const double x = std::max(s.maxX() - width, bounds_.minX() + 4);
        layers.sizeFrame = integral({x, y, width, height});
    } else {
        layers.hintFrame = Rect{std::round(bounds_.x + bounds_.width / 2 - 195), bounds_.maxY() - 24 - 60, 390, 24};
    }
    return layers;
}

std::optional<Rect> ScreenSelectionView::windowAt(Point p) const {
    for (const auto& rect : windowRects_)
        if (rect.contains(p)) return rect;
    return std::nullopt;
}

bool ScreenSelectionView::mouseMoved(Point p) {
    // While the button is down the hovered window stays as it is, so a click keeps its highlight.
    if (dragStart_) return false;
    const auto found = windowAt(p);
    if (found == hoveredWindow_) return false;
    hoveredWindow_ = found;
    return true;
}

bool ScreenSelectionView::mouseExited() {
    if (dragStart_ || !hoveredWindow_) return false;
    hoveredWindow_.reset();
    return true;
}

void ScreenSelectionView::mouseDown(Point p) {
    dragStart_ = p;
    selection_.reset();
}

bool ScreenSelectionView::mouseDragged(Point p) {
    if (!dragStart_) return false;
    const Rect spanned{std::min(dragStart_->x, p.x), std::min(dragStart_->y, p.y), std::abs(p.x - dragStart_->x),
                       std::abs(p.y - dragStart_->y)};
    const auto clipped = intersection(spanned, bounds_);
    if (!clipped) return false;
    // A selection starts once either side reaches 4 points, so a jittery click draws none. After
    // that it may shrink below the limit.
    if (clipped->width < 4 && clipped->height < 4 && !selection_) return false;
    selection_ = clipped;
    hoveredWindow_.reset();
    return true;
}

void ScreenSelectionView::mouseUp(Point p) {
    dragStart_.reset();
    // Here both sides must reach 4: a 5 by 1 strip is drawn but counts as a click at the release
    // point.
    if (selection_ && selection_->width >= 4 && selection_->height >= 4) {
        if (onSelect) onSelect(*selection_);
        return;
    }
    if (const auto window = windowAt(p)) {
        if (onSelect) onSelect(*window);
    } else {
        // A click outside every listed window cancels the whole pick.
        cancel();
    }
}

bool ScreenSelectionView::keyDown(std::uint16_t keyCode) {
    if (keyCode != escapeKeyCode) return false;
    cancel();
    return true;
}

void ScreenSelectionView::cancel() {
    if (onCancel) onCancel();
}

}  // namespace tekstush
