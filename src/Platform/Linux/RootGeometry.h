#pragma once
// X root coordinates (physical pixels, origin at the root window's top-left) against the global space of
// the Platform interfaces (logical pixels, origin at the primary screen's top-left). Qt leaves each
// screen's top-left where X has it and divides only its size by the screen's scale, so the two spaces
// differ by the primary screen's place and, on a scaled screen, by that screen's scale. Without
// monitors (no Qt screens yet) the two are the same. Set on the main thread, read from any thread.

#include "Core/Foundation/Geometry.h"

#include <mutex>
#include <vector>

namespace tekstush {

class RootGeometry {
public:
    struct Monitor {
        Rect root;     // physical pixels
        Rect logical;  // Qt's geometry: the same top-left, the size divided by the scale
    };
    // The primary monitor first.
    void setMonitors(std::vector<Monitor> monitors);

    Point toGlobal(Point root) const;
    // By the monitor holding the rectangle's top-left.
    Rect toGlobal(const Rect& root) const;
    Point toRoot(Point global) const;
    // From Qt's logical space, as another Qt program on these screens gives it.
    Rect fromLogical(const Rect& logical) const;
    Rect toRoot(const Rect& global) const;

private:
    mutable std::mutex mutex_;
    std::vector<Monitor> monitors_;
};

}  // namespace tekstush
