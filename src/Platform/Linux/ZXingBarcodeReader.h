#pragma once
// Barcodes and QR codes through ZXing-C++, every symbology it knows.

#include "Platform/BarcodeReader.h"

namespace tekstush {

class ZXingBarcodeReader final : public BarcodeReader {
public:
    // Larger pictures are refused: the search time grows with the area.
    static constexpr std::int64_t maximumPixels = 8192LL * 8192LL;
    // Payloads longer than this are cut: a QR code holds under 8,000 characters.
    static constexpr std::size_t maximumPayload = 8192;

    Result<std::vector<std::u16string>> read(const PixelImage& image) override;
};

}  // namespace tekstush
