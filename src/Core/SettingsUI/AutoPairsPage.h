#pragma once
// The auto-pairs page: the switch of each group of pairs. Main thread only.

#include "Core/AutoPairs/Values/AutoPairGroup.h"

#include <array>
#include <string_view>

namespace tekstush {

class AppSettings;

namespace AutoPairsPage {

inline constexpr std::array<AutoPairGroup, 4> groups{AutoPairGroup::brackets, AutoPairGroup::straightQuotes,
                                                     AutoPairGroup::typographicQuotes, AutoPairGroup::apostrophes};

std::u16string_view title(AutoPairGroup group);
bool isOn(const AppSettings& settings, AutoPairGroup group);
// Stores the groups that are on in declaration order, each once.
void set(AppSettings& settings, AutoPairGroup group, bool on);

}  // namespace AutoPairsPage
}  // namespace tekstush
