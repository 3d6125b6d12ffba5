#pragma once

#include "Platform/OwnWindows.h"

namespace tekstush {

class FakeOwnWindows final : public OwnWindows {
public:
    std::vector<Rect> floatingPanelFrames() override { return frames; }
    std::vector<Rect> frames;
};

}  // namespace tekstush
