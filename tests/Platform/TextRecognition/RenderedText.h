#pragma once
// Images of text drawn for recognition tests.

#include "Core/Foundation/PixelImage.h"

#include <string>
#include <vector>

namespace tekstush::testing {

// A PNG of black lines of text on white, drawn with a common sans-serif font at a size screens show.
std::string renderedTextPNG(const std::vector<std::string>& utf8Lines, int pixelSize = 28);
// The same picture in memory, as a screen shows it.
PixelImage renderedTextPicture(const std::vector<std::string>& utf8Lines, int pixelSize);

}  // namespace tekstush::testing
