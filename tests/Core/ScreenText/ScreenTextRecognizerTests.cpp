/*
 * Checks three things about reading text off the screen: how a region in display points becomes a
 * rectangle of screenshot pixels, how recognised lines are joined into one text, and how codes and
 * text lines share one result. The recognition tests go through a small fixture that holds a fake
 * text reader, a fake code reader and a capturing log, so a test sets the readers' answers first,
 * then runs the recognition and looks at the result. A final test covers cropping of the pixel
 * image that the readers receive.
 */
#include "Core/ScreenText/ScreenTextRecognizer.h"

#include "Core/Foundation/Log.h"
#include "Platform/Fake/FakeBarcodeReader.h"
#include "Platform/Fake/FakeTextRecognizer.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using ScreenTextRecognizer::pixelRect;

TEST(ScreenTextPixelRect, MapsRegionsToThePixelsOfTheShot) {
    struct Case {
        const char* name;
        Rect region, display;
        int width, height;
        std::optional<PixelRect> expected;
    };
    // In the first row the scale is 2, so x runs from 200.6 to 220.8. The start rounds down to 200
    // and the end up to 221, which gives the width of 21. Clipping comes before the size check: a
    // region 40 points wide that starts at 1438.5 keeps 1.5 points of a 1440-point display and is
    // refused.
    const Case cases[] = {
        {"scaled twice and made integral",
         {100.3, 50.2, 10.1, 10.1},
         {0, 0, 1440, 900},
         2880,
         1800,
         PixelRect{200, 100, 21, 21}},
        {"a second display, its own origin",
         {1500, 100, 100, 50},
         {1440, 0, 1920, 1080},
         1920,
         1080,
         PixelRect{60, 100, 100, 50}},
        {"past the display's edge: clipped first",
         {1400, 880, 100, 100},
         {0, 0, 1440, 900},
         1440,
         900,
         PixelRect{1400, 880, 40, 20}},
        {"1.5 points wide", {10, 10, 1.5, 40}, {0, 0, 1440, 900}, 1440, 900, std::nullopt},
        {"1.5 points of it on the display", {1438.5, 10, 40, 40}, {0, 0, 1440, 900}, 1440, 900, std::nullopt},
        {"2 × 2 points is enough", {10, 10, 2, 2}, {0, 0, 1440, 900}, 1440, 900, PixelRect{10, 10, 2, 2}},
        {"off the display", {-200, 10, 100, 40}, {0, 0, 1440, 900}, 1440, 900, std::nullopt},
        {"a display of zero width", {10, 10, 40, 40}, {0, 0, 0, 900}, 1440, 900, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(pixelRect(c.region, c.display, c.width, c.height), c.expected) << c.name;
}

TEST(ScreenTextCompose, TrimsSpacesAndTabsDropsBlankLinesAndJoinsWithLineFeeds) {
    // The tab-only line is blank after trimming and goes the way of the empty one, so no double
    // line feed is left between a and b.
    EXPECT_EQ(ScreenTextRecognizer::compose({u" a ", u"", u"\t", u"b"}), u"a\nb");
    EXPECT_EQ(ScreenTextRecognizer::compose({}), u"");
    // Inner spacing and no-break spaces at the ends are the text's own business only for tabs and spaces.
    EXPECT_EQ(ScreenTextRecognizer::compose({u"\u00a0x  y\t"}), u"x  y");
}

// The log sink is set outside the object, so two of these alive at once would disturb each other:
// the constructor diverts the log and the destructor puts a stderr sink back.
struct Readers {
    FakeTextRecognizer text;
    FakeBarcodeReader codes;
    std::shared_ptr<CapturingLogSink> log = std::make_shared<CapturingLogSink>();
    // The buffer must hold width times height pixels, here 4, or the image counts as empty.
    PixelImage image{2, 2, std::vector<std::uint32_t>(4, 0xffffffff)};
    Readers() { setLogSink(log); }
    ~Readers() { setLogSink(std::make_shared<StderrLogSink>()); }
    ScreenTextRecognizer::Result run() { return ScreenTextRecognizer::recognize(image, text, codes); }
};

TEST(ScreenTextRecognize, CodesAreKeptOnceEachAndSpareTheTextReading) {
    Readers r;
    // The empty code is dropped, and the repeated one keeps its first place in the order.
    r.codes.setResult(std::vector<std::u16string>{u"https://a.example", u"", u"WIFI:S:x;;", u"https://a.example"});
    r.text.setImageResult(std::vector<std::u16string>{u"never read"});
    const auto result = r.run();
    EXPECT_EQ(result.barcodes, (std::vector<std::u16string>{u"https://a.example", u"WIFI:S:x;;"}));
    EXPECT_TRUE(result.lines.empty());
    EXPECT_TRUE(r.text.imageCalls().empty());
}

TEST(ScreenTextRecognize, WithoutCodesTheLinesComeAsTheRecognizerGaveThem) {
    Readers r;
    // An empty code is no code, so the text reader still gets its turn.
    r.codes.setResult(std::vector<std::u16string>{u""});
    r.text.setImageResult(std::vector<std::u16string>{u" Привет ", u"world"});
    const auto result = r.run();
    EXPECT_TRUE(result.barcodes.empty());
    // The outer spaces survive here, as trimming belongs to compose.
    EXPECT_EQ(result.lines, (std::vector<std::u16string>{u" Привет ", u"world"}));
    ASSERT_EQ(r.text.imageCalls().size(), 1u);
    EXPECT_EQ(r.text.imageCalls()[0].width(), 2);
}

TEST(ScreenTextRecognize, EitherReaderFailingGivesAnEmptyResultAndOneErrorLine) {
    for (bool codesFail : {true, false}) {
        Readers r;
        // When the codes fail, the text reader is ready to succeed with x. The empty result then
        // shows that a failed code reading is not covered up by the text.
        if (codesFail) r.codes.setResult(failure("сбой"));
        r.text.setImageResult(codesFail ? Result<std::vector<std::u16string>>(std::vector<std::u16string>{u"x"})
                                        : failure("сбой"));
        EXPECT_EQ(r.run(), ScreenTextRecognizer::Result{}) << codesFail;
        const auto entries = r.log->entries();
        ASSERT_EQ(entries.size(), 1u) << codesFail;
        EXPECT_EQ(entries[0].level, LogLevel::error);
        EXPECT_EQ(entries[0].category, "clipboard");
        EXPECT_TRUE(r.log->contains("Screen text recognition failed"));
    }
}

TEST(PixelImage, CropsOnlyRectanglesInside) {
    std::vector<std::uint32_t> pixels(12);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint32_t(i);
    const PixelImage image(4, 3, pixels);
    // A pixel's value is its index, y * 4 + x, so the crop's corner at (1, 1) holds 5 and its last
    // pixel at (2, 2) holds 10.
    const auto part = image.cropped({1, 1, 2, 2});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->at(0, 0), 5u);
    EXPECT_EQ(part->at(1, 1), 10u);
    // Columns 3 and 4 are asked of an image 4 wide, whose last column is 3. The crop is refused,
    // not narrowed.
    EXPECT_FALSE(image.cropped({3, 0, 2, 1}));
    EXPECT_FALSE(image.cropped({0, 0, 0, 1}));
    EXPECT_TRUE(PixelImage(4, 3, std::vector<std::uint32_t>(11)).isEmpty());
}

}  // namespace
}  // namespace tekstush
