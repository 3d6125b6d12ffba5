/*
 * Searches a picture for barcodes with ZXing and returns their payloads as UTF-16. An empty
 * picture or one without codes gives an empty list; an oversized picture or an exception from the
 * library gives a failure.
 */
#include "Platform/Linux/ZXingBarcodeReader.h"

#include "Core/Foundation/Text.h"

// Payloads as UTF-8 text.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <bit>

namespace tekstush {

Result<std::vector<std::u16string>> ZXingBarcodeReader::read(const PixelImage& image) {
    std::vector<std::u16string> payloads;
    if (image.isEmpty()) return payloads;
    // Multiplied in 64 bits, since 65536 × 65536 would not fit in 32.
    if (std::int64_t(image.width()) * image.height() > maximumPixels)
        return failure("Изображение слишком велико для распознавания");
    // 0xffRRGGBB in memory order on a little-endian machine: blue, green, red, unused.
    static_assert(std::endian::native == std::endian::little);
    // The view borrows the pixels without copying, so `image` must stay alive through the search;
    // no row stride is passed, so rows must be contiguous.
    const ZXing::ImageView view(reinterpret_cast<const std::uint8_t*>(image.data()), image.width(), image.height(),
                                ZXing::ImageFormat::BGRX);
    ZXing::DecodeHints hints;
    hints.setTryHarder(true).setTryRotate(true).setTryDownscale(true);
    try {
        for (const auto& found : ZXing::ReadBarcodes(view, hints)) {
            if (!found.isValid()) continue;
            auto text = found.text();
            if (text.size() > maximumPayload) text.resize(maximumPayload);
            payloads.push_back(utf16(text));
        }
    } catch (const std::exception&) {
        return failure("Не удалось прочитать коды на изображении");
    }
    return payloads;
}

}  // namespace tekstush
