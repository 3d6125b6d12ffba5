/*
 * Turns a region of a screen shot into text in three steps that share no state. pixelRect maps the
 * region from points to whole pixels inside the shot, recognize reads a picture through the two
 * readers it is handed, and compose joins lines into one string.
 */
#include "Core/ScreenText/ScreenTextRecognizer.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"

#include <algorithm>
#include <cmath>

namespace tekstush::ScreenTextRecognizer {

std::optional<PixelRect> pixelRect(const Rect& region, const Rect& displayFrame, int imageWidth, int imageHeight) {
    if (displayFrame.width <= 0 || displayFrame.height <= 0 || imageWidth <= 0 || imageHeight <= 0) return std::nullopt;
    const auto common = intersection(region, displayFrame);
    if (!common || common->width < 2 || common->height < 2) return std::nullopt;
    const double minX = common->minX(), maxX = common->maxX(), minY = common->minY(), maxY = common->maxY();
    const double sx = imageWidth / displayFrame.width, sy = imageHeight / displayFrame.height;
    // Edges round outward so that a partly covered pixel is kept: at scale 2, edges 10.3 and 20.2
    // points from the left become pixels 20 and 41, a width of 21.
    const double left = std::floor((minX - displayFrame.minX()) * sx),
                 top = std::floor((minY - displayFrame.minY()) * sy);
    const double right = std::ceil((maxX - displayFrame.minX()) * sx),
                 bottom = std::ceil((maxY - displayFrame.minY()) * sy);
    // Rounding outward can step past the image, so each edge is held between 0 and the image size
    // before it becomes an int.
    const int x0 = int(std::clamp(left, 0.0, double(imageWidth))), y0 = int(std::clamp(top, 0.0, double(imageHeight)));
    const int x1 = int(std::clamp(right, 0.0, double(imageWidth))),
              y1 = int(std::clamp(bottom, 0.0, double(imageHeight)));
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

Result recognize(const PixelImage& image, TextRecognizer& text, BarcodeReader& codes) {
    Result result;
    auto payloads = codes.read(image);
    if (!payloads) {
        Log::clipboard.error("Screen text recognition failed: {}", payloads.error().message);
        return {};
    }
    for (auto& payload : *payloads)
        if (!payload.empty() &&
            std::find(result.barcodes.begin(), result.barcodes.end(), payload) == result.barcodes.end())
            result.barcodes.push_back(std::move(payload));
    if (!result.barcodes.empty()) return result;
    auto lines = text.recognizeImage(image);
    if (!lines) {
        Log::clipboard.error("Screen text recognition failed: {}", lines.error().message);
        return {};
    }
    result.lines = std::move(*lines);
    return result;
}

std::u16string compose(const std::vector<std::u16string>& lines) {
    std::u16string text;
    for (const auto& line : lines) {
        const auto kept = trimmed(line, WhitespaceSet::spacesAndTabs);
        // Skipped before the separator is added, so a blank line leaves no empty row: "a ", " "
        // and "b" give "a" and "b" on adjacent lines.
        if (kept.empty()) continue;
        if (!text.empty()) text += u'\n';
        text += kept;
    }
    return text;
}

}  // namespace tekstush::ScreenTextRecognizer
