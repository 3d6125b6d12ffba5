#pragma once
// The two automatic fixes of typing a word can be exempted from.

#include "Core/Foundation/Enum.h"

namespace tekstush {

enum class WordException { layout, autocorrect };

inline constexpr EnumNames<WordException, 2> wordExceptionNames{{{
    {WordException::layout, "layout"},
    {WordException::autocorrect, "autocorrect"},
}}};

}  // namespace tekstush
