#include "Core/System/AX.h"

#include <cmath>

namespace tekstush::AX {

bool isPlausibleCaret(const Rect& r) {
    if (!(r.height > 0 && r.height < 400)) return false;
    if (!std::isfinite(r.width) || !(r.width < 20000)) return false;
    return !(r.x == 0 && r.y == 0 && r.width == 0);
}

namespace {

std::optional<Rect> plausibleBounds(Accessibility& ax, AXRange range, const AXElement& element) {
    auto r = ax.bounds(range, element);
    if (r && isPlausibleCaret(*r)) return r;
    return std::nullopt;
}

}  // namespace

std::optional<Rect> rangeCaretBounds(Accessibility& ax, const AXElement& element) {
    const auto range = ax.selectedRange(element);
    if (!range || range->location < 0) return std::nullopt;
    const bool empty = range->length == 0;
    const auto loc = range->location;

    if (auto r = plausibleBounds(ax, *range, element)) {
        if (empty) {
            // Some applications give an empty range the right x but a line-high or zero-high box;
            // a neighbouring character that touches it knows the line's real extent.
            if (loc > 0) {
                if (auto before = plausibleBounds(ax, {loc - 1, 1}, element);
                    before && std::abs(before->maxX() - r->minX()) < 1)
                    return Rect{r->minX(), before->minY(), r->width, before->height};
            }
            if (auto at = plausibleBounds(ax, {loc, 1}, element); at && std::abs(at->minX() - r->minX()) < 1)
                return Rect{r->minX(), at->minY(), r->width, at->height};
        }
        return r;
    }
    if (empty && loc > 0) {
        if (auto before = plausibleBounds(ax, {loc - 1, 1}, element))
            return Rect{before->maxX(), before->minY(), 1, before->height};
    }
    if (auto at = plausibleBounds(ax, {loc, 1}, element)) return Rect{at->minX(), at->minY(), 1, at->height};
    return std::nullopt;
}

std::optional<Rect> caretBounds(Accessibility& ax, const AXElement& element) {
    // Web views answer ranges too on this bus, so there is no second, marker-based way.
    return rangeCaretBounds(ax, element);
}

std::optional<AXElement> focusedElement(Accessibility& ax, std::int32_t pid, double timeout) {
    if (auto app = ax.application(pid, timeout))
        if (auto element = ax.focusedElement(*app)) return element;
    return ax.systemFocusedElement(timeout);
}

}  // namespace tekstush::AX
