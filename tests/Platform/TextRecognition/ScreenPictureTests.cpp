// Pictures of the screen read by Tesseract and ZXing: text as screens draw it, and codes.

#include "Core/Foundation/Text.h"
#include "Platform/Linux/TesseractTextRecognizer.h"
#include "Platform/Linux/ZXingBarcodeReader.h"
#include "Platform/TextRecognition/CharacterAccuracy.h"
#include "Platform/TextRecognition/RenderedText.h"

#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <gtest/gtest.h>

namespace tekstush {
namespace {

// One recogniser for the suite: loading three models is the slow part. It goes at the suite's end: left to
// the exit, it would go after the engine library's cache of models, which its first load made, and the
// models it holds would never be freed.
class ScreenPictureText : public ::testing::Test {
public:
    static TesseractTextRecognizer& recognizer() { return *recognizer_; }

protected:
    static void SetUpTestSuite() { recognizer_ = std::make_unique<TesseractTextRecognizer>(); }
    static void TearDownTestSuite() { recognizer_.reset(); }

private:
    static inline std::unique_ptr<TesseractTextRecognizer> recognizer_;
};

const std::vector<std::string> sentences{
    "Съешь же ещё этих мягких французских булок, да выпей чаю.",
    "The quick brown fox jumps over the lazy dog by the river.",
    "Широкая электрификация южных губерний даст толчок подъёму",
    "сельского хозяйства. Pack my box with five dozen jugs: 1904.",
};

std::u16string joined(const std::vector<std::string>& lines) {
    std::u16string text;
    for (const auto& line : lines) text += (text.empty() ? u"" : u"\n") + utf16(line);
    return text;
}

std::u16string read(const PixelImage& picture) {
    const auto lines = ScreenPictureText::recognizer().recognizeImage(picture);
    EXPECT_TRUE(lines) << (lines ? "" : lines.error().message);
    std::u16string text;
    if (lines)
        for (const auto& line : *lines) text += (text.empty() ? u"" : u"\n") + line;
    return text;
}

TEST_F(ScreenPictureText, ScreenSizedTextIsReadAlmostWithoutFault) {
    for (int pixelSize : {16, 18, 22, 28}) {
        const auto text = read(testing::renderedTextPicture(sentences, pixelSize));
        EXPECT_GE(testing::characterAccuracy(text, joined(sentences)), 0.98) << pixelSize << " px:\n" << utf8(text);
    }
}

TEST_F(ScreenPictureText, AWholeScreenOfSmallTextIsReadToo) {
    // Over a million pixels: read at its own size, in bands.
    std::vector<std::string> page;
    for (int i = 0; i < 36; ++i)
        page.push_back(sentences[std::size_t(i) % 4] + " " + sentences[std::size_t(i + 1) % 4] + " " +
                       sentences[std::size_t(i + 2) % 4].substr(0, 40));
    const auto picture = testing::renderedTextPicture(page, 16);
    ASSERT_GT(std::int64_t(picture.width()) * picture.height(), 1'200'000);
    const auto text = read(picture);
    EXPECT_GE(testing::characterAccuracy(text, joined(page)), 0.98) << utf8(text);
}

TEST_F(ScreenPictureText, AnEditorFullOfTextIsReadToo) {
    // Lines as close as an editor sets them, each with a stretch in the other language.
    const std::string phrases[] = {
        "Съешь же ещё этих мягких французских булок, да выпей чаю.",
        "The quick brown fox jumps over the lazy dog by the river.",
        "Отчёт по проекту отправлен клиенту в четверг, оплата до пятницы.",
        "Please review the draft of the meeting notes before Monday.",
        "Широкая электрификация южных губерний даст толчок подъёму хозяйства.",
        "Pack my box with five dozen liquor jugs and 1904 spare parts.",
    };
    std::vector<std::string> page;
    for (std::size_t i = 0; i < 40; ++i)
        page.push_back(phrases[i % 2 * 3] + " " + phrases[i % 2 * 3 + 1] + " " + phrases[i % 2 * 3 + 2]);
    const auto picture = testing::renderedTextPicture(page, 16, 24);
    ASSERT_GT(std::int64_t(picture.width()) * picture.height(), 1'200'000);
    const auto text = read(picture);
    EXPECT_GE(testing::characterAccuracy(text, joined(page)), 0.98) << utf8(text);
}

TEST_F(ScreenPictureText, LinesOfEachLanguageAndOfTwoAreReadInTheirOwn) {
    // Read in this order by a recogniser of its own, each text starts in the language the one before
    // ended in: English and Ukrainian after Russian, whose letters read some of their words confidently
    // wrong ("те" for "me", "своею" for "своєю"). Letters only Ukrainian has are where they belong.
    const std::vector<std::vector<std::string>> texts{
        {"Пожалуйста, пришлите счёт в бухгалтерию до пятницы.",
         "Позвоните мне по номеру 555-0199 или напишите Ивану Петрову."},
        {"Please send the invoice to the accounting team by Friday.",
         "Call me at 555-0199 or email john.smith@example.com today."},
        {"Отчёт готов. Pack my box with five dozen jugs, потом обед.", "Version 2.4.1 исправляет сбой при открытии."},
        {"Київ є столицею України, а Львів славиться своєю кавою.",
         "Ми зустрінемося в п'ятницю біля вокзалу о дев'ятій ранку."},
    };
    TesseractTextRecognizer recognizer;
    for (int pixelSize : {16, 22})
        for (const auto& lines : texts) {
            const auto read = recognizer.recognizeImage(testing::renderedTextPicture(lines, pixelSize));
            ASSERT_TRUE(read) << read.error().message;
            std::u16string text;
            for (const auto& line : *read) text += (text.empty() ? u"" : u"\n") + line;
            EXPECT_GE(testing::characterAccuracy(text, joined(lines)), 0.98) << pixelSize << " px:\n" << utf8(text);
            const auto ukrainian = [](const std::u16string& s) {
                return std::ranges::count_if(s,
                                             [](char16_t c) { return std::u16string_view(u"єїіґЄЇІҐ").contains(c); });
            };
            EXPECT_EQ(ukrainian(text), ukrainian(joined(lines))) << pixelSize << " px:\n" << utf8(text);
        }
}

TEST_F(ScreenPictureText, SmallTextAndLinesSetSolidAreReadToo) {
    // A few lines picked from a dense window, and lines with no blank row between them.
    const struct { int pixelSize, linePitch; } cases[] = {{9, 0}, {11, 0}, {13, 0}, {22, 20}};
    for (const auto& c : cases) {
        const auto text = read(testing::renderedTextPicture(sentences, c.pixelSize, c.linePitch));
        EXPECT_GE(testing::characterAccuracy(text, joined(sentences)), 0.98)
            << c.pixelSize << " px every " << c.linePitch << ":\n"
            << utf8(text);
    }
}

TEST_F(ScreenPictureText, ABlankOrEmptyPictureHoldsNoLines) {
    EXPECT_EQ(read(PixelImage(300, 80, std::vector<std::uint32_t>(300 * 80, 0xffffffff))), u"");
    EXPECT_EQ(read(PixelImage()), u"");
}

// A code drawn black on white, `module` pixels a module, at (x, y) of a white picture.
void draw(std::vector<std::uint32_t>& pixels, int width, const ZXing::BitMatrix& code, int x, int y, int module) {
    for (int row = 0; row < code.height(); ++row)
        for (int column = 0; column < code.width(); ++column)
            if (code.get(column, row))
                for (int dy = 0; dy < module; ++dy)
                    for (int dx = 0; dx < module; ++dx)
                        pixels[std::size_t(y + row * module + dy) * std::size_t(width) +
                               std::size_t(x + column * module + dx)] = 0xff000000;
}

ZXing::BitMatrix code(ZXing::BarcodeFormat format, const std::string& payload, int height = 0) {
    return ZXing::MultiFormatWriter(format)
        .setEncoding(ZXing::CharacterSet::UTF8)
        .setMargin(0)
        .encode(payload, 0, height);
}

TEST(ScreenPictureCodes, QrCodesAndBarcodesGiveTheirPayloads) {
    constexpr int width = 900, height = 400;
    std::vector<std::uint32_t> pixels(std::size_t(width) * height, 0xffffffff);
    draw(pixels, width, code(ZXing::BarcodeFormat::QRCode, "https://example.org/заказ?id=42"), 40, 40, 5);
    draw(pixels, width, code(ZXing::BarcodeFormat::Code128, "TEKSTUSH-1904", 60), 420, 120, 2);
    auto found = ZXingBarcodeReader().read(PixelImage(width, height, std::move(pixels)));
    ASSERT_TRUE(found);
    std::sort(found->begin(), found->end());
    EXPECT_EQ(*found, (std::vector<std::u16string>{u"TEKSTUSH-1904", u"https://example.org/заказ?id=42"}));
}

TEST(ScreenPictureCodes, TextAloneHoldsNoCode) {
    const auto found = ZXingBarcodeReader().read(testing::renderedTextPicture(sentences, 16));
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->empty());
    EXPECT_EQ(ZXingBarcodeReader().read(PixelImage()), std::vector<std::u16string>{});
}

}  // namespace
}  // namespace tekstush
