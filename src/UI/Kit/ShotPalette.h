#pragma once
// The dark palette the screenshot tools draw their dark variants with (no desktop theme runs there).

#include <QPalette>

namespace tekstush {

QPalette shotDarkPalette();

}  // namespace tekstush
