#pragma once
// Images of text drawn for recognition tests.

#include "Core/Foundation/PixelImage.h"

#include <string>
#include <vector>

namespace tekstush::testing {

// A PNG of black lines of text on white, drawn with a common sans-serif font at a size screens show.
std::string renderedTextPNG(const std::vector<std::string>& utf8Lines, int pixelSize = 28);
// The same picture in memory, as a screen shows it; lines `linePitch` pixels apart if given (an editor
// sets 16-pixel text 24 pixels apart), else with half the text size between them.
PixelImage renderedTextPicture(const std::vector<std::string>& utf8Lines, int pixelSize, int linePitch = 0);

}  // namespace tekstush::testing
