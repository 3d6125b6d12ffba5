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

// The probability the first completion needs before it is shown.
constexpr double firstProposalThreshold(SuggestionConfidence confidence) {
    switch (confidence) {
        case SuggestionConfidence::often:
            return 0.30;
        case SuggestionConfidence::precise:
            return 0.45;
        case SuggestionConfidence::normal:
            break;
    }
    return 0.35;
}

}  // namespace tekstush
