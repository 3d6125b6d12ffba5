#pragma once

#include "Platform/OwnWindows.h"

namespace tekstush {

class FakeOwnWindows final : public OwnWindows {
public:
    std::vector<Rect> floatingPanelFrames() override { return frames; }
    bool hasKeyboardFocus() override { return keyed; }
    std::vector<Rect> frames;
    bool keyed = false;
};

}  // namespace tekstush
