#include "Platform/Linux/TesseractTextRecognizer.h"

#include "Core/Clipboard/ImageText.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/Text.h"
#include "Platform/TextRecognition/RenderedText.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tekstush {
namespace {

namespace fs = std::filesystem;

class TesseractTest : public ::testing::Test {
protected:
    // One engine for the suite: loading three models is the slow part. It goes at the suite's end: left to
    // the exit, it would go after the engine library's cache of models, which its first load made, and the
    // models it holds would never be freed.
    static void SetUpTestSuite() { engine_ = std::make_unique<TesseractTextRecognizer>(); }
    static void TearDownTestSuite() { engine_.reset(); }
    static TesseractTextRecognizer& engine() { return *engine_; }

    void SetUp() override {
        folder = fs::temp_directory_path() / ("tekstush-ocr-" + UUID::random().string());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path write(const std::string& name, std::string_view bytes) {
        const fs::path file = folder / name;
        EXPECT_TRUE(writeFileAtomically(file, bytes));
        return file;
    }

    fs::path folder;

private:
    static inline std::unique_ptr<TesseractTextRecognizer> engine_;
};

TEST_F(TesseractTest, LanguagesAreTheInstalledOnesInTheirOrder) {
    const struct {
        std::vector<std::string> models;
        std::optional<std::string> languages;
    } cases[] = {
        {{"rus", "eng", "ukr", "osd"}, "rus+eng+ukr"},
        {{"ukr", "eng"}, "eng+ukr"},
        {{"rus"}, "rus"},
        {{"osd", "deu"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& [models, languages] : cases) {
        const fs::path models_folder = folder / UUID::random().string();
        fs::create_directories(models_folder);
        for (const auto& model : models) std::ofstream(models_folder / (model + ".traineddata")) << "model";
        EXPECT_EQ(TesseractTextRecognizer::languages(models_folder), languages) << models.size();
    }
    EXPECT_EQ(TesseractTextRecognizer::languages(folder / "missing"), std::nullopt);
}

TEST(TesseractEnlargement, SmallPicturesAndSmallTextAreEnlargedWithinTheSizeLimit) {
    const struct {
        int width, height, lineHeight, factor;
    } cases[] = {
        {600, 140, 19, 3},                         // a few words picked
        {1000, 600, 0, 2},                         // no lines found
        {1920, 1080, 16, 1},                       // a screen of 16-pixel text reads as it is
        {1920, 1080, 13, 2},                       // 12-pixel text would lose letters
        {1280, 720, 8, 3},                         // smaller still
        {1920, 1080, 8, 2},                        // as much as time allows
        {3840, 2160, 13, 1}, {1920, 1080, 60, 1},  // headings
    };
    for (const auto& c : cases)
        EXPECT_EQ(TesseractTextRecognizer::enlargement(c.width, c.height, c.lineHeight), c.factor)
            << c.width << "×" << c.height << ", lines " << c.lineHeight;
}

TEST_F(TesseractTest, ReadsRussianAndEnglishLinesOfARenderedImage) {
    const auto file =
        write("text.png", testing::renderedTextPNG({"Съешь же ещё этих мягких булок", "The quick brown fox jumps"}));
    const auto lines = engine().recognize(file);
    ASSERT_TRUE(lines) << lines.error().message;
    ASSERT_EQ(lines->size(), 2u);
    for (const auto& line : *lines) EXPECT_FALSE(line.ends_with(u'\n'));
    EXPECT_NE(lines->at(0).find(u"мягких булок"), std::u16string::npos) << utf8(lines->at(0));
    EXPECT_NE(lines->at(1).find(u"quick brown fox"), std::u16string::npos) << utf8(lines->at(1));
}

TEST_F(TesseractTest, AnImageWithoutTextGivesNoLines) {
    const auto file = write("blank.png", testing::renderedTextPNG({}));
    const auto lines = engine().recognize(file);
    ASSERT_TRUE(lines) << lines.error().message;
    EXPECT_TRUE(lines->empty());
    EXPECT_EQ(ImageText::recognizer(std::shared_ptr<TextRecognizer>(&engine(), [](auto*) {}))(file), u"");
}

// A PNG that is only a signature and a header chunk claiming the given size.
std::string pngHeader(std::uint32_t width, std::uint32_t height) {
    std::string chunk = "IHDR";
    for (std::uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) chunk += char((value >> shift) & 0xFF);
    chunk += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : chunk) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    crc ^= 0xFFFFFFFF;
    std::string png = "\x89PNG\r\n\x1a\n";
    png += std::string("\x00\x00\x00\x0d", 4) + chunk;
    for (int shift = 24; shift >= 0; shift -= 8) png += char((crc >> shift) & 0xFF);
    return png + std::string("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12);
}

TEST_F(TesseractTest, FilesThatAreNoReadableImageOfASaneSizeFail) {
    const fs::path files[] = {
        folder / "missing.png",
        write("text.png", "just some text"),
        write("empty.png", ""),
        write("huge.png", pngHeader(100'000, 100'000)),
        write("cut.png", pngHeader(200, 100)),
    };
    for (const auto& file : files) EXPECT_FALSE(engine().recognize(file)) << file.filename();
}

}  // namespace
}  // namespace tekstush
