#pragma once

#include "Core/Foundation/Enum.h"

namespace tekstush {

// How eagerly completions are shown; stored by case name.
enum class SuggestionConfidence { often, normal, precise };

inline constexpr EnumNames<SuggestionConfidence, 3> suggestionConfidenceNames{{{
    {SuggestionConfidence::often, "often"},
    {SuggestionConfidence::normal, "normal"},
    {SuggestionConfidence::precise, "precise"},
}}};

}  // namespace tekstush
