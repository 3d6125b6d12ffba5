#pragma once
// The program's own windows, as far as other features must keep clear of them.

#include "Core/Foundation/Geometry.h"

#include <vector>

namespace tekstush {

class OwnWindows {
public:
    virtual ~OwnWindows() = default;
    // The frames of the program's visible floating panels that take mouse input (the selection
    // popup, the history panel, the paste cycler, the suggestion bar...), in the bottom-left-origin
    // space of `Screens`. Main thread.
    virtual std::vector<Rect> floatingPanelFrames() = 0;
    // Whether one of the program's own windows has the keyboard, a panel no window manager knows of too
    // (the active window may then still be another application's). Main thread.
    virtual bool hasKeyboardFocus() { return false; }
};

}  // namespace tekstush
