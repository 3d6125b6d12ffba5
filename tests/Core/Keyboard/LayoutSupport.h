#pragma once

#include "Core/Keyboard/KeyboardLayoutMap.h"

#include <string>
#include <vector>

namespace tekstush::testing {

// The US and Russian (ЙЦУКЕН) maps of the fake keyboard.
const KeyboardLayoutMap& usLayout();
const KeyboardLayoutMap& russianLayout();

// The keys that type `text` in `layout`; capitals as Shift.
std::vector<TypedKey> keysFor(std::u16string_view text, const KeyboardLayoutMap& layout);

}  // namespace tekstush::testing
