#pragma once
// The screens and the pointer. Frames and the pointer location are in the bottom-left-origin space
// of the panels: the origin at the bottom-left of the primary screen, y growing upward. Main thread.

#include "Core/Foundation/Geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace tekstush {

struct ScreenInfo {
    std::string name;
    Rect frame;
    Rect visibleFrame;  // the frame less panels and docks the window manager reserves
    bool operator==(const ScreenInfo&) const = default;
};

class Screens {
public:
    virtual ~Screens() = default;
    // Every screen, the primary one first; empty when there is none.
    virtual std::vector<ScreenInfo> screens() = 0;
    // The screen the user works on (the one with the pointer), none when there is no screen.
    virtual std::optional<ScreenInfo> mainScreen() = 0;
    virtual Point pointerLocation() = 0;
};

}  // namespace tekstush
