#pragma once
// Images of text drawn for recognition tests.

#include <string>
#include <vector>

namespace tekstush::testing {

// A PNG of black lines of text on white, drawn with a common sans-serif font at a size screens show.
std::string renderedTextPNG(const std::vector<std::string>& utf8Lines, int pixelSize = 28);

}  // namespace tekstush::testing
