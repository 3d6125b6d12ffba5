#pragma once
// The groups of brackets and quotes that auto-pairing closes, stored by case name.

#include "Core/Foundation/Enum.h"

#include <map>
#include <string>
#include <vector>

namespace tekstush {

// The order is that of the settings list and of table building.
enum class AutoPairGroup { brackets, straightQuotes, typographicQuotes, apostrophes };

inline constexpr EnumNames<AutoPairGroup, 4> autoPairGroupNames{{{
    {AutoPairGroup::brackets, "brackets"},
    {AutoPairGroup::straightQuotes, "straightQuotes"},
    {AutoPairGroup::typographicQuotes, "typographicQuotes"},
    {AutoPairGroup::apostrophes, "apostrophes"},
}}};

namespace AutoPairGroups {

struct Pair {
    char16_t open, close;
};

// Every pair is a single UTF-16 unit on each side.
const std::vector<Pair>& pairs(AutoPairGroup group);
// The pairs written out for the settings: "() [] {}".
std::u16string example(AutoPairGroup group);
// Opener to closer over the groups in the order given; an opener already present is kept.
std::map<char16_t, char16_t> table(const std::vector<AutoPairGroup>& groups);

}  // namespace AutoPairGroups

}  // namespace tekstush
