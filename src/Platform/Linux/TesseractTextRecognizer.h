#pragma once
// Text recognition on Tesseract with the installed Russian, English and Ukrainian models. One engine,
// made on the first call (loading the models takes a while) and kept: calls take turns on it, so the
// callers' serial queue is the natural home.

#include "Platform/TextRecognizer.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct Pix;  // the image library's picture

namespace tekstush {

class TesseractTextRecognizer final : public TextRecognizer {
public:
    // An image may have at most this many pixels: recognition time grows with the area, and a PNG
    // header may claim any size.
    static constexpr std::int64_t maximumPixels = 8192LL * 8192LL;
    static constexpr std::size_t maximumFileBytes = 64 << 20;

    // Without a folder, the models are looked for where the library looks by default.
    explicit TesseractTextRecognizer(std::optional<std::filesystem::path> modelFolder = std::nullopt);
    ~TesseractTextRecognizer() override;

    Result<std::vector<std::u16string>> recognize(const std::filesystem::path& file) override;
    Result<std::vector<std::u16string>> recognizeImage(const PixelImage& image) override;
    void prepare() override;

    // How much a picture of the screen is enlarged before it is read: screen text is small for the
    // engine, and a small picture costs little to enlarge.
    static int enlargement(int width, int height);
    // Pictures larger than this (after enlarging) are read in two halves on two cores.
    static constexpr std::int64_t splitPixels = 1'200'000;

    // The models of "rus", "eng" and "ukr" found in the folder, in that order, joined by "+"; none when
    // the folder cannot be read or holds none of them (the engine then keeps its default language).
    static std::optional<std::string> languages(const std::filesystem::path& modelFolder);
    // The folder the library reads: $TESSDATA_PREFIX (or its "tessdata" subfolder), else Debian's.
    static std::optional<std::filesystem::path> defaultModelFolder();

private:
    struct Engine;
    // One engine and its turns; the second reads the lower half of a large picture.
    struct Slot {
        std::mutex mutex;
        std::unique_ptr<Engine> engine;
        bool tried = false;
    };
    // `triesInverted`: doubtful lines are read again as light on dark.
    Result<std::vector<std::u16string>> read(::Pix* pix, Slot& slot, bool triesInverted);
    // Under the slot's mutex.
    void loadEngine(Slot& slot);

    std::optional<std::filesystem::path> modelFolder_;
    Slot main_, helper_;
};

}  // namespace tekstush
