/*
 * Short constants for the two layout languages, for use in tests.
 */
#pragma once

#include "Core/Keyboard/KeyboardLayoutMap.h"

namespace tekstush::testing {

inline constexpr auto ru = LayoutLanguage::russian;
inline constexpr auto en = LayoutLanguage::english;

}  // namespace tekstush::testing
