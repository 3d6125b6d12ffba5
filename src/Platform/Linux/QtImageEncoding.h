#pragma once

#include <optional>
#include <string>

namespace tekstush {

// A TIFF copy (LZW-compressed) of PNG data, for applications that paste only TIFF; none when the
// data is no readable PNG or the TIFF writer is missing.
std::optional<std::string> tiffFromPNG(const std::string& png);

}  // namespace tekstush
