#pragma once

#include "Platform/OwnWindows.h"

namespace tekstush {

// The application's top-level Qt windows that float above normal ones: kept on top, tool windows,
// pop-ups and tool tips.
class QtOwnWindows final : public OwnWindows {
public:
    std::vector<Rect> floatingPanelFrames() override;
};

}  // namespace tekstush
