#pragma once
// Text recognition on Tesseract with the installed Russian, English and Ukrainian models, each in an
// engine of its own: a picture is read in the language that served last, and only the words it reads
// badly are read again in the others. Engines are made on the first call (loading the models takes a
// while) and kept: calls take turns on them, so the callers' serial queue is the natural home.

#include "Platform/TextRecognizer.h"

#include <atomic>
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

    // How much a picture of the screen is enlarged before it is read: text lines under about 15 pixels
    // (`lineHeight`, 0 when none were found) are small for the engine, and a small picture costs little
    // to enlarge.
    static int enlargement(int width, int height, int lineHeight);
    // Pictures larger than this are cut into bands of lines read on two cores.
    static constexpr std::int64_t splitPixels = 1'200'000;

    // The models of "rus", "eng" and "ukr" found in the folder, in that order, joined by "+"; none when
    // the folder cannot be read or holds none of them (the engine then keeps its default language).
    static std::optional<std::string> languages(const std::filesystem::path& modelFolder);
    // The folder the library reads: $TESSDATA_PREFIX (or its "tessdata" subfolder), else Debian's.
    static std::optional<std::filesystem::path> defaultModelFolder();

private:
    struct Engine;
    // One engine per language and their turns; the second reads bands of a large picture.
    struct Slot {
        std::mutex mutex;
        std::unique_ptr<Engine> engine;
        bool tried = false;
    };
    // `triesInverted`: doubtful lines are read again as light on dark.
    Result<std::vector<std::u16string>> read(::Pix* pix, Slot& slot, bool triesInverted);
    // Under the slot's mutex.
    void loadEngine(Slot& slot);
    // Counts of the characters read in each language.
    void noteLanguages(const std::vector<std::size_t>& characters);

    std::optional<std::filesystem::path> modelFolder_;
    Slot main_, helper_;
    // The language most words were read in last: the next picture is read in it first.
    std::atomic<std::size_t> lastLanguage_{0};
};

}  // namespace tekstush
