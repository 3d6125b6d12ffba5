#pragma once
// Barcodes and QR codes in a picture.

#include "Core/Foundation/Error.h"
#include "Core/Foundation/PixelImage.h"

#include <string>
#include <vector>

namespace tekstush {

class BarcodeReader {
public:
    virtual ~BarcodeReader() = default;
    // The payload of every code of any symbology found, as text, in the order found (repeats and empty
    // payloads included). An error when the reader fails. Any thread; may take a while.
    virtual Result<std::vector<std::u16string>> read(const PixelImage& image) = 0;
};

}  // namespace tekstush
