#include "Platform/Linux/TesseractTextRecognizer.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace tekstush {

namespace fs = std::filesystem;

struct TesseractTextRecognizer::Engine {
    tesseract::TessBaseAPI api;
};

namespace {

// Screenshots carry no resolution; this is what a screen shows.
constexpr int screenResolution = 96;

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};

// The blank row (one shade, give or take) of an 8-bit picture nearest to `row`, at most `reach` rows away.
std::optional<int> blankRowNear(Pix* pix, int row, int reach) {
    const int width = pixGetWidth(pix), height = pixGetHeight(pix), wpl = pixGetWpl(pix);
    const l_uint32* data = pixGetData(pix);
    auto blank = [&](int y) {
        const l_uint32* line = data + std::ptrdiff_t(y) * wpl;
        int low = 255, high = 0;
        for (int x = 0; x < width; ++x) {
            const int value = int(GET_DATA_BYTE(line, x));
            low = std::min(low, value);
            high = std::max(high, value);
        }
        return high - low <= 24;
    };
    for (int d = 0; d <= reach; ++d) {
        if (row - d > 0 && blank(row - d)) return row - d;
        if (row + d < height - 1 && blank(row + d)) return row + d;
    }
    return std::nullopt;
}

bool hasModel(const fs::path& folder, std::string_view language) {
    std::error_code error;
    return fs::is_regular_file(folder / (std::string(language) + ".traineddata"), error);
}

}  // namespace

TesseractTextRecognizer::TesseractTextRecognizer(std::optional<fs::path> modelFolder)
    : modelFolder_(modelFolder ? std::move(modelFolder) : defaultModelFolder()) {
    // The image library reports every unreadable file on standard error; the caller gets an error value.
    setMsgSeverity(L_SEVERITY_NONE);
}

TesseractTextRecognizer::~TesseractTextRecognizer() = default;

std::optional<fs::path> TesseractTextRecognizer::defaultModelFolder() {
    std::vector<fs::path> candidates;
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) {
        candidates.emplace_back(prefix);
        candidates.emplace_back(fs::path(prefix) / "tessdata");
    }
    candidates.emplace_back("/usr/share/tesseract-ocr/5/tessdata");
    candidates.emplace_back("/usr/share/tesseract-ocr/4.00/tessdata");
    for (const auto& folder : candidates)
        if (languages(folder)) return folder;
    return std::nullopt;
}

std::optional<std::string> TesseractTextRecognizer::languages(const fs::path& modelFolder) {
    std::error_code error;
    if (!fs::is_directory(modelFolder, error)) return std::nullopt;
    std::string list;
    for (std::string_view language : {"rus", "eng", "ukr"}) {
        if (!hasModel(modelFolder, language)) continue;
        if (!list.empty()) list += '+';
        list += language;
    }
    if (list.empty()) return std::nullopt;
    return list;
}

Result<std::vector<std::u16string>> TesseractTextRecognizer::recognize(const fs::path& file) {
    const auto bytes = readFile(file, maximumFileBytes);
    if (!bytes) return failure("Не удалось прочитать изображение");
    const auto* data = reinterpret_cast<const l_uint8*>(bytes->data());
    l_int32 format = 0, width = 0, height = 0, bitsPerSample = 0, samplesPerPixel = 0, colormap = 0;
    if (pixReadHeaderMem(data, bytes->size(), &format, &width, &height, &bitsPerSample, &samplesPerPixel, &colormap) !=
            0 ||
        width < 1 || height < 1)
        return failure("Файл не является изображением");
    if (std::int64_t(width) * height > maximumPixels) return failure("Изображение слишком велико для распознавания");
    std::unique_ptr<Pix, PixDeleter> pix(pixReadMem(data, bytes->size()));
    if (!pix) return failure("Не удалось прочитать изображение");
    if (pixGetXRes(pix.get()) <= 1) pixSetResolution(pix.get(), screenResolution, screenResolution);
    return read(pix.get(), main_, true);
}

int TesseractTextRecognizer::enlargement(int width, int height) {
    const std::int64_t area = std::int64_t(width) * height;
    if (area <= 200'000) return 3;
    if (area <= 1'200'000) return 2;
    return 1;
}

Result<std::vector<std::u16string>> TesseractTextRecognizer::recognizeImage(const PixelImage& image) {
    if (image.isEmpty()) return std::vector<std::u16string>{};
    if (std::int64_t(image.width()) * image.height() > maximumPixels)
        return failure("Изображение слишком велико для распознавания");
    // Grey is what the engine reads anyway; making it here spares a copy in colour.
    std::unique_ptr<Pix, PixDeleter> grey(pixCreate(image.width(), image.height(), 8));
    if (!grey) return failure("Не хватает памяти для распознавания");
    const int wpl = pixGetWpl(grey.get());
    l_uint32* rows = pixGetData(grey.get());
    const std::uint32_t* from = image.data();
    std::uint64_t sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        l_uint32* line = rows + std::ptrdiff_t(y) * wpl;
        for (int x = 0; x < image.width(); ++x) {
            const std::uint32_t p = *from++;
            const std::uint32_t value = (((p >> 16) & 0xff) * 77 + ((p >> 8) & 0xff) * 150 + (p & 0xff) * 29) >> 8;
            SET_DATA_BYTE(line, x, value);
            sum += value;
        }
    }
    // Light text on a dark theme is turned dark on light here, once, instead of the engine trying every
    // doubtful line both ways.
    if (sum < std::uint64_t(image.width()) * std::uint64_t(image.height()) * 110) pixInvert(grey.get(), grey.get());
    const int factor = enlargement(image.width(), image.height());
    std::unique_ptr<Pix, PixDeleter> pix(factor > 1 ? pixScaleGrayLI(grey.get(), float(factor), float(factor))
                                                    : grey.release());
    if (!pix) return failure("Не хватает памяти для распознавания");
    pixSetResolution(pix.get(), screenResolution * factor, screenResolution * factor);

    // A large picture is read in two halves at once, cut along a blank row near its middle: the engine
    // itself uses one core.
    const int width = pixGetWidth(pix.get()), height = pixGetHeight(pix.get());
    std::optional<int> cut;
    if (std::int64_t(width) * height > splitPixels) cut = blankRowNear(pix.get(), height / 2, height / 4);
    if (!cut) return read(pix.get(), main_, false);
    BOX* topBox = boxCreate(0, 0, width, *cut);
    BOX* bottomBox = boxCreate(0, *cut, width, height - *cut);
    std::unique_ptr<Pix, PixDeleter> top(pixClipRectangle(pix.get(), topBox, nullptr));
    std::unique_ptr<Pix, PixDeleter> bottom(pixClipRectangle(pix.get(), bottomBox, nullptr));
    boxDestroy(&topBox);
    boxDestroy(&bottomBox);
    if (!top || !bottom) return read(pix.get(), main_, false);
    Result<std::vector<std::u16string>> lower;
    std::thread helper([&] { lower = read(bottom.get(), helper_, false); });
    auto upper = read(top.get(), main_, false);
    helper.join();
    if (!upper) return upper;
    if (!lower) return lower;
    upper->insert(upper->end(), std::make_move_iterator(lower->begin()), std::make_move_iterator(lower->end()));
    return upper;
}

void TesseractTextRecognizer::prepare() {
    std::lock_guard lock(main_.mutex);
    loadEngine(main_);
}

void TesseractTextRecognizer::loadEngine(Slot& slot) {
    if (slot.tried) return;
    slot.tried = true;
    auto engine = std::make_unique<Engine>();
    // The engine's warnings (an estimated resolution, an empty page) are no business of the log.
    engine->api.SetVariable("debug_file", "/dev/null");
    const auto list = modelFolder_ ? languages(*modelFolder_) : std::nullopt;
    const std::string folder = modelFolder_ ? modelFolder_->string() : std::string();
    if (engine->api.Init(modelFolder_ ? folder.c_str() : nullptr, list ? list->c_str() : nullptr,
                         tesseract::OEM_LSTM_ONLY) == 0)
        slot.engine = std::move(engine);
    else
        Log::clipboard.error("Tesseract could not load its language models");
}

Result<std::vector<std::u16string>> TesseractTextRecognizer::read(Pix* pix, Slot& slot, bool triesInverted) {
    std::lock_guard lock(slot.mutex);
    loadEngine(slot);
    if (!slot.engine) return failure("Распознавание текста недоступно: нет языковых моделей");

    // One thread: the engine's parallel sections spin while waiting for their workers, and on a busy
    // machine take many times longer than the work done alone. No parallel section opens at level 0.
    omp_set_max_active_levels(0);
    auto& api = slot.engine->api;
    api.SetVariable("tessedit_do_invert", triesInverted ? "1" : "0");
    api.SetPageSegMode(tesseract::PSM_AUTO);
    api.SetImage(pix);
    if (api.Recognize(nullptr) != 0) {
        api.Clear();
        return failure("Распознавание текста не удалось");
    }
    std::vector<std::u16string> lines;
    if (std::unique_ptr<tesseract::ResultIterator> it{api.GetIterator()}) {
        do {
            std::unique_ptr<char[]> text{it->GetUTF8Text(tesseract::RIL_TEXTLINE)};
            if (!text) continue;
            std::u16string line = utf16(text.get());
            while (!line.empty() && (line.back() == u'\n' || line.back() == u'\r')) line.pop_back();
            if (!isBlank(line)) lines.push_back(std::move(line));
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api.Clear();
    return lines;
}

}  // namespace tekstush
