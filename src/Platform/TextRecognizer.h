#pragma once
// Optical text recognition of image files and of pictures in memory.

#include "Core/Foundation/Error.h"
#include "Core/Foundation/PixelImage.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tekstush {

class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    // The lines of text found in the image file, top to bottom, each the engine's best reading without
    // its line terminator; empty when the image holds no text. An error when the file cannot be read or
    // the engine fails. Any thread; calls may block for seconds, so never on the main thread.
    virtual Result<std::vector<std::u16string>> recognize(const std::filesystem::path& file) = 0;
    // The same for a picture of the screen, read as shown at its size: small text is enlarged first.
    virtual Result<std::vector<std::u16string>> recognizeImage(const PixelImage& image) = 0;
    // Loads what the first recognition needs, so that it starts at once. Blocks like a recognition.
    virtual void prepare() {}
};

}  // namespace tekstush
