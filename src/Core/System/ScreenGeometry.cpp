#include "Core/System/ScreenGeometry.h"

#include <algorithm>
#include <cmath>

namespace tekstush {

namespace ScreenGeometry {

namespace {

// A mouse location belongs to the screen above its bottom edge and left of its right edge, so
// that a point on the line between two screens has one owner.
bool mouseInRect(Point p, const Rect& r) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y > r.minY() && p.y <= r.maxY();
}

double primaryHeight(Screens& screens) {
    const auto all = screens.screens();
    return all.empty() ? 0 : all.front().frame.maxY();
}

}  // namespace

std::optional<ScreenInfo> screen(Screens& screens, Point point) {
    for (const auto& s : screens.screens())
        if (mouseInRect(point, s.frame)) return s;
    return screens.mainScreen();
}

Rect flipped(const Rect& r, double h) {
    return {r.x, h - r.maxY(), r.width, r.height};
}
Rect quartzRect(Screens& screens, const Rect& cocoa) {
    return flipped(cocoa, primaryHeight(screens));
}
Rect cocoaRect(Screens& screens, const Rect& quartz) {
    return flipped(quartz, primaryHeight(screens));
}

}  // namespace ScreenGeometry

Rect CyclerPlacement::frame(Size size, const Rect& anchor, const Rect& visible) {
    constexpr double gap = 6, margin = 4, leftShift = 36;
    double x = anchor.minX() - leftShift;
    double y = anchor.minY() - gap - size.height;
    if (y < visible.minY() + margin) y = anchor.maxY() + gap;
    x = std::max(x, visible.minX() + margin);
    y = std::max(y, visible.minY() + margin);
    x = std::min(x, visible.maxX() - size.width - margin);
    y = std::min(y, visible.maxY() - size.height - margin);
    return {std::round(x), std::round(y), size.width, size.height};
}

}  // namespace tekstush
