// An image copied in another application reaches the history with the text it shows.

#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Clipboard/ImageText.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/Text.h"
#include "Platform/Linux/QtImageCodec.h"
#include "Platform/Linux/TesseractTextRecognizer.h"
#include "Platform/Linux/XcbPasteboard.h"
#include "Platform/TextRecognition/RenderedText.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

namespace fs = std::filesystem;

TEST(ClipboardImageTest, ACopiedImageOfRussianAndEnglishTextGetsItsRecognisedText) {
    TEKSTUSH_REQUIRE_X_SESSION();
    const std::string png = testing::renderedTextPNG({"Съешь же ещё этих мягких булок", "The quick brown fox jumps"});
    // xclip leaves a child serving the selection; its output must not hold our pipe.
    ASSERT_EQ(testing::run({"xclip", "-selection", "clipboard", "-i", "-t", "image/png"}, png, false).status, 0);

    XcbPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.isConnected());
    ASSERT_TRUE(testing::eventually([&] { return pasteboard.data(PasteboardTypes::png) == png; }));

    const fs::path folder = fs::temp_directory_path() / ("tekstush-clipboard-ocr-" + UUID::random().string());
    auto queue = std::make_shared<ManualQueue>();
    auto history = ClipboardHistory::create({folder / "history.json", std::nullopt, queue, queue, nullptr,
                                             std::make_shared<QtImageCodec>(), queue});
    history->textRecognizer = ImageText::recognizer(std::make_shared<TesseractTextRecognizer>());
    history->recognizesText = true;
    history->importImage(ClipboardItem::Origin::systemCopy, std::nullopt,
                         [&] { return pasteboard.data(PasteboardTypes::png); });
    queue->runUntilIdle();

    ASSERT_EQ(history->items.peek().size(), 1u);
    const ClipboardItem item = history->items.peek()[0];
    EXPECT_EQ(item.kind, ClipContentKind::image);
    ASSERT_TRUE(item.recognizedText);
    const std::u16string text = *item.recognizedText;
    EXPECT_NE(text.find(u"мягких булок"), std::u16string::npos) << utf8(text);
    EXPECT_NE(text.find(u"\n"), std::u16string::npos) << utf8(text);
    EXPECT_NE(text.find(u"quick brown fox"), std::u16string::npos) << utf8(text);
    history.reset();
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tekstush
