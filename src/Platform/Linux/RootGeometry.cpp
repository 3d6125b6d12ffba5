/*
 * Converts between the two spaces by finding the monitor that holds a rectangle's top-left, then
 * measuring from that monitor's corner and scaling. The list is replaced whole and read under one
 * mutex, so a conversion sees one consistent set of monitors. The first one's corner serves as the
 * global origin.
 */
#include "Platform/Linux/RootGeometry.h"

#include <cmath>
#include <limits>

namespace tekstush {

namespace {

using Monitor = RootGeometry::Monitor;

// The monitor holding the point, else the nearest one: a point past every edge (a pointer at the
// root's last pixel column, a window hanging off the screen) still belongs somewhere.
const Monitor* owner(const std::vector<Monitor>& monitors, Point p, Rect Monitor::*space) {
    const Monitor* nearest = nullptr;
    double best = std::numeric_limits<double>::infinity();
    for (const auto& m : monitors) {
        const Rect& r = m.*space;
        if (p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY()) return &m;
        // Zero along an axis where the point lies between the edges; at equal distances the
        // earlier monitor stays.
        const double dx = std::max({r.minX() - p.x, 0.0, p.x - r.maxX()});
        const double dy = std::max({r.minY() - p.y, 0.0, p.y - r.maxY()});
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = &m;
        }
    }
    return nearest;
}

double scaleOf(const Monitor& m) {
    // One factor serves both axes, taken from the widths; an empty logical width gives 1 instead
    // of a division by zero.
    return m.logical.width > 0 ? m.root.width / m.logical.width : 1;
}

}  // namespace

void RootGeometry::setMonitors(std::vector<Monitor> monitors) {
    std::lock_guard lock(mutex_);
    monitors_ = std::move(monitors);
}

Point RootGeometry::toGlobal(Point p) const {
    return toGlobal(Rect{p.x, p.y, 0, 0}).origin();
}

Rect RootGeometry::toGlobal(const Rect& r) const {
    std::lock_guard lock(mutex_);
    const Monitor* m = owner(monitors_, r.origin(), &Monitor::root);
    if (!m) return r;
    const double scale = scaleOf(*m);
    const Point origin = monitors_.front().logical.origin();
    // With the primary at (0, 0) and a second monitor at x 1920 and scale 2, root x 2120 becomes
    // 1920 + 200 / 2 = 2020.
    return {m->logical.x + (r.x - m->root.x) / scale - origin.x, m->logical.y + (r.y - m->root.y) / scale - origin.y,
            r.width / scale, r.height / scale};
}

Rect RootGeometry::fromLogical(const Rect& r) const {
    std::lock_guard lock(mutex_);
    if (monitors_.empty()) return r;
    const Point origin = monitors_.front().logical.origin();
    return {r.x - origin.x, r.y - origin.y, r.width, r.height};
}

Point RootGeometry::toRoot(Point p) const {
    return toRoot(Rect{p.x, p.y, 0, 0}).origin();
}

Rect RootGeometry::toRoot(const Rect& r) const {
    std::lock_guard lock(mutex_);
    if (monitors_.empty()) return r;
    const Point origin = monitors_.front().logical.origin();
    // The monitors are compared in Qt's own space, so the primary's corner is added back before
    // the search.
    const Point q{r.x + origin.x, r.y + origin.y};
    const Monitor* m = owner(monitors_, q, &Monitor::logical);
    const double scale = scaleOf(*m);
    return {m->root.x + (q.x - m->logical.x) * scale, m->root.y + (q.y - m->logical.y) * scale, r.width * scale,
            r.height * scale};
}

}  // namespace tekstush
