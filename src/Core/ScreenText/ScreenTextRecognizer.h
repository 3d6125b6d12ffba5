#pragma once
// Text and codes in a region of a frozen screen: which pixels of a shot a region covers, what they read
// as, and the one text the lines make.

#include "Core/Foundation/Geometry.h"
#include "Core/Foundation/PixelImage.h"
#include "Platform/BarcodeReader.h"
#include "Platform/TextRecognizer.h"

#include <optional>
#include <string>
#include <vector>

namespace tekstush::ScreenTextRecognizer {

struct Result {
    std::vector<std::u16string> lines;     // as the recogniser reports them
    std::vector<std::u16string> barcodes;  // distinct, non-empty, in order of first appearance
    bool operator==(const Result&) const = default;
};

// The pixels of `region` (global) in the image of the display whose global frame is `displayFrame`; none
// when the region covers less than 2 × 2 points of the display.
std::optional<PixelRect> pixelRect(const Rect& region, const Rect& displayFrame, int imageWidth, int imageHeight);

// Codes first: when the picture holds any, its text lines would be dropped, so they are not read. A
// failure of either reader is logged and gives an empty result. Any thread; blocks.
Result recognize(const PixelImage& image, TextRecognizer& text, BarcodeReader& codes);

// The lines trimmed of spaces and tabs, blank ones dropped, joined by line feeds.
std::u16string compose(const std::vector<std::u16string>& lines);

}  // namespace tekstush::ScreenTextRecognizer
