#pragma once
// The screen under a point, and the flip between the two screen coordinate spaces: the accessibility
// space (origin at the top-left of the primary screen, y down) and the panel space (origin at its
// bottom-left, y up). Main thread: screen frames are main-thread state.

#include "Core/Foundation/Geometry.h"
#include "Platform/Screens.h"

#include <optional>

namespace tekstush {

namespace ScreenGeometry {

// The first screen whose frame holds the point (panel space; left and top edges in, right and bottom
// out), else the main screen.
std::optional<ScreenInfo> screen(Screens& screens, Point point);

// One computation both ways, since the flip is its own inverse.
Rect quartzRect(Screens& screens, const Rect& cocoa);
Rect cocoaRect(Screens& screens, const Rect& quartz);
// The same with the primary screen's height given.
Rect flipped(const Rect& rect, double primaryHeight);

}  // namespace ScreenGeometry

namespace CyclerPlacement {

// The paste cycler panel's frame beside its anchor, kept inside the visible frame (panel space).
Rect frame(Size size, const Rect& anchor, const Rect& visibleFrame);

}  // namespace CyclerPlacement

}  // namespace tekstush
