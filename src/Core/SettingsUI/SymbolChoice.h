#pragma once
// What the symbol picker of a user command offers: the groups of symbol names, narrowed by a search, and
// the grid's height before it is measured.

#include "Core/Panel/Values/CustomAction.h"

#include <string_view>
#include <vector>

namespace tekstush::SymbolChoice {

inline constexpr int columns = 8;
inline constexpr double cell = 28, spacing = 4, inset = 10, headerHeight = 22, maximumHeight = 320;
inline constexpr double width = columns * cell + (columns - 1) * spacing + 2 * inset;  // 272

// 20 for the inset, 22 for each titled group's header and 32 for every started row of eight.
double estimatedHeight(const std::vector<CustomAction::SymbolGroup>& groups);

// The groups whose title, or the symbols whose names, hold every word of the query (case ignored); a group
// matched by its title keeps all its symbols. Groups left empty drop out; a blank query keeps everything.
std::vector<CustomAction::SymbolGroup> filtered(const std::vector<CustomAction::SymbolGroup>& groups,
                                                std::u16string_view query);

}  // namespace tekstush::SymbolChoice
