#pragma once

#include "Platform/Screens.h"

namespace tekstush {

class FakeScreens final : public Screens {
public:
    std::vector<ScreenInfo> all;
    std::optional<std::size_t> mainIndex;  // none: the first screen, if any
    Point pointer;

    std::vector<ScreenInfo> screens() override { return all; }
    std::optional<ScreenInfo> mainScreen() override;
    Point pointerLocation() override { return pointer; }
};

}  // namespace tekstush
