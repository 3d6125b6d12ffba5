#include "Platform/Fake/FakeScreens.h"

namespace tekstush {

std::optional<ScreenInfo> FakeScreens::mainScreen() {
    const auto index = mainIndex.value_or(0);
    if (index < all.size()) return all[index];
    return std::nullopt;
}

}  // namespace tekstush
