#pragma once
// The word tests of the word corrector that the spelling sources and the ё restoration share.

#include "Core/LayoutSwitch/KeyboardLayoutMap.h"

#include <optional>
#include <string_view>

namespace tekstush::WordCorrector {

// English when every letter is a single-scalar letter below U+0080, Russian when every one is a
// single-scalar letter of U+0400-U+04FF; characters that are not letters do not count. Nothing otherwise.
std::optional<LayoutLanguage> language(std::u16string_view word);

// True when the candidate holds a space, hyphen-minus, apostrophe or right single quote and, without
// them, equals the word ignoring case.
bool onlyInsertsSeparators(std::u16string_view candidate, std::u16string_view word);

}  // namespace tekstush::WordCorrector
