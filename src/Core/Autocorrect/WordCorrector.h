#pragma once
// The word tests of the word corrector that the spelling sources and the ё restoration share.

#include "Core/Keyboard/WordFunctions.h"

#include <string_view>

namespace tekstush::WordCorrector {

// True when the candidate holds a space, hyphen-minus, apostrophe or right single quote and, without
// them, equals the word ignoring case.
bool onlyInsertsSeparators(std::u16string_view candidate, std::u16string_view word);

}  // namespace tekstush::WordCorrector
