#pragma once
// The ten user-facing groups of typography rules. Stored by case name (the preference of switched-off
// groups); the middle part of every rule name is one of them.

#include "Core/Foundation/Enum.h"

#include <array>
#include <optional>
#include <string_view>

namespace tekstush {

enum class TypographyGroup { nbsp, punctuation, dash, space, symbols, number, date, money, other, typo };

inline constexpr EnumNames<TypographyGroup, 10> typographyGroupNames{{{
    {TypographyGroup::nbsp, "nbsp"},
    {TypographyGroup::punctuation, "punctuation"},
    {TypographyGroup::dash, "dash"},
    {TypographyGroup::space, "space"},
    {TypographyGroup::symbols, "symbols"},
    {TypographyGroup::number, "number"},
    {TypographyGroup::date, "date"},
    {TypographyGroup::money, "money"},
    {TypographyGroup::other, "other"},
    {TypographyGroup::typo, "typo"},
}}};

inline constexpr std::array<TypographyGroup, 10> allTypographyGroups = {
    TypographyGroup::nbsp,    TypographyGroup::punctuation, TypographyGroup::dash, TypographyGroup::space,
    TypographyGroup::symbols, TypographyGroup::number,      TypographyGroup::date, TypographyGroup::money,
    TypographyGroup::other,   TypographyGroup::typo};

inline std::string_view rawValue(TypographyGroup group) {
    return typographyGroupNames.name(group);
}
inline std::optional<TypographyGroup> typographyGroup(std::string_view rawValue) {
    return typographyGroupNames.from(rawValue);
}

// Shown in the settings.
std::u16string_view title(TypographyGroup group);
std::u16string_view subtitle(TypographyGroup group);

}  // namespace tekstush
