#pragma once
// Points, sizes and rectangles in logical pixels. Which way y grows is the caller's convention: the
// accessibility reads use a top-left origin, screen and panel frames a bottom-left one.

#include <algorithm>
#include <optional>

namespace tekstush {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const Rect&) const = default;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }
    // Grown by `d` on every side (shrunk when negative).
    Rect outset(double d) const { return {x - d, y - d, width + 2 * d, height + 2 * d}; }
    // Edges included.
    bool contains(Point p) const { return p.x >= minX() && p.x <= maxX() && p.y >= minY() && p.y <= maxY(); }
};

// The common part of two rectangles; none when they do not meet (touching edges meet in an empty one).
inline std::optional<Rect> intersection(const Rect& a, const Rect& b) {
    const double minX = std::max(a.minX(), b.minX()), maxX = std::min(a.maxX(), b.maxX());
    const double minY = std::max(a.minY(), b.minY()), maxY = std::min(a.maxY(), b.maxY());
    if (maxX < minX || maxY < minY) return std::nullopt;
    return Rect{minX, minY, maxX - minX, maxY - minY};
}

}  // namespace tekstush
