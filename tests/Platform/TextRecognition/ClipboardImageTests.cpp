// An image copied in another application reaches the history with the text it shows.

#include "Core/App/AppState.h"
#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Clipboard/Control/ClipboardController.h"
#include "Core/Clipboard/ImageText.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/Text.h"
#include "Core/Settings/AppSettings.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Linux/EwmhWorkspace.h"
#include "Platform/Linux/QtImageCodec.h"
#include "Platform/Linux/TesseractTextRecognizer.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XTestKeyPoster.h"
#include "Platform/Linux/XTypingProtocol.h"
#include "Platform/Linux/XcbPasteboard.h"
#include "Platform/TextRecognition/RenderedText.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One line in each alphabet, so a recogniser that reads only one of the two languages fails.
const std::vector<std::string> renderedLines = {"Съешь же ещё этих мягких булок", "The quick brown fox jumps"};

// Looks for a fragment of each line rather than the whole, so a misread letter elsewhere in the
// line does not fail the test. The line break shows that the two lines were not run together.
void expectBothLines(const std::u16string& text) {
    EXPECT_NE(text.find(u"мягких булок"), std::u16string::npos) << utf8(text);
    EXPECT_NE(text.find(u"\n"), std::u16string::npos) << utf8(text);
    EXPECT_NE(text.find(u"quick brown fox"), std::u16string::npos) << utf8(text);
}

TEST(ClipboardImageTest, ACopiedImageOfRussianAndEnglishTextGetsItsRecognisedText) {
    TEKSTUSH_REQUIRE_X_SESSION();
    const std::string png = testing::renderedTextPNG(renderedLines);
    // xclip leaves a child serving the selection; its output must not hold our pipe.
    ASSERT_EQ(testing::run({"xclip", "-selection", "clipboard", "-i", "-t", "image/png"}, png, false).status, 0);

    XcbPasteboard pasteboard(XConnection::open());
    ASSERT_TRUE(pasteboard.isConnected());
    // The copy is served by another process, so the test polls until the clipboard gives back
    // exactly the bytes that were copied. The import below then reads a settled selection.
    ASSERT_TRUE(testing::eventually([&] { return pasteboard.data(PasteboardTypes::png) == png; }));

    const fs::path folder = fs::temp_directory_path() / ("tekstush-clipboard-ocr-" + UUID::random().string());
    // One manual queue serves for every queue the history asks for. Work put on it waits for
    // runUntilIdle() and then runs in this thread, so no locking or waiting is needed.
    auto queue = std::make_shared<ManualQueue>();
    auto history = ClipboardHistory::create(
        {folder / "history.json", std::nullopt, queue, queue, nullptr, std::make_shared<QtImageCodec>(), queue});
    // The recogniser and the switch are both set before the import, so the image meets them
    // already in place.
    history->textRecognizer = ImageText::recognizer(std::make_shared<TesseractTextRecognizer>());
    history->recognizesText = true;
    // The reader refers to the local pasteboard, which outlives the runUntilIdle() call below.
    history->importImage(ClipboardItem::Origin::systemCopy, std::nullopt,
                         [&] { return pasteboard.data(PasteboardTypes::png); });
    queue->runUntilIdle();

    ASSERT_EQ(history->items.peek().size(), 1u);
    const ClipboardItem item = history->items.peek()[0];
    EXPECT_EQ(item.kind, ClipContentKind::image);
    ASSERT_TRUE(item.recognizedText);
    expectBothLines(*item.recognizedText);
    // The history is let go before the folder with its file is removed.
    history.reset();
    fs::remove_all(folder);
}

// The whole way: the clipboard controller's monitor notices the copy, the history imports the image and
// recognises its text once the controller has started.
TEST(ClipboardImageTest, TheClipboardControllerRecordsACopiedImageWithItsText) {
    TEKSTUSH_REQUIRE_X_SESSION();
    const auto x = XConnection::open();
    const fs::path folder = fs::temp_directory_path() / ("tekstush-clipboard-ocr-" + UUID::random().string());
    // Time stands still unless the test advances it. The queue gets a bare pointer to the clock,
    // so the clock is created first and has to outlive it.
    auto clock = std::make_shared<FakeClock>(Date{760000000});
    auto main = std::make_shared<ManualQueue>(clock.get());
    auto history = ClipboardHistory::create(
        {folder / "history.json", std::nullopt, main, main, clock, std::make_shared<QtImageCodec>(), main});
    // Unlike the test above, recognizesText is not set by hand here: text appearing in the item
    // shows that it gets switched on along the way.
    history->textRecognizer = ImageText::recognizer(std::make_shared<TesseractTextRecognizer>());
    auto settings = std::make_shared<AppSettings>(std::make_shared<FakeDefaults>());
    settings->isEnabled.set(true);
    settings->recordSystemClipboard.set(true);
    auto controller = ClipboardController::create({
        .settings = settings,
        .state = std::make_shared<AppState>(),
        .history = history,
        .pasteboard = std::make_shared<PasteboardService>(std::make_shared<XcbPasteboard>(x)),
        .keys = std::make_shared<XTestKeyPoster>(std::make_shared<XTypingProtocol>(x)),
        .workspace = std::make_shared<EwmhWorkspace>(x, main),
        .main = main,
        .pasteQueue = main,
        .importImage =
            [](ClipboardHistory& target, ClipboardItem::Origin origin, const std::optional<ClipboardSource>& source,
               std::function<std::optional<std::string>()> readData) {
                // Passes the reader on without calling it, so the image data is fetched when the
                // history asks for it.
                target.importImage(origin, source, std::move(readData));
            },
    });
    controller->start();
    // Lets the start settle before anything is copied, so the image below arrives as a change the
    // running monitor has to notice.
    main->runUntilIdle();

    const std::string png = testing::renderedTextPNG(renderedLines);
    ASSERT_EQ(testing::run({"xclip", "-selection", "clipboard", "-i", "-t", "image/png"}, png, false).status, 0);
    const bool recognised = testing::eventually(
        [&] {
            // Each try moves the fake time on by 0.5 and runs what has come due, which is what
            // lets timed checks of the clipboard happen. The 15 s limit is separate and covers the
            // other process and the recognition itself.
            main->advance(0.5);
            main->runUntilIdle();
            const auto& items = history->items.peek();
            // The item can be in the list before its text is, so its presence alone does not end
            // the wait.
            return !items.empty() && items[0].recognizedText;
        },
        15s);
    ASSERT_TRUE(recognised);
    const ClipboardItem item = history->items.peek()[0];
    EXPECT_EQ(item.kind, ClipContentKind::image);
    EXPECT_EQ(item.origin, ClipboardItem::Origin::systemCopy);
    expectBothLines(*item.recognizedText);
    // The controller was handed a share of the history, so it is stopped and released first.
    // Otherwise resetting the history here would only drop one of its references, and it could
    // still be alive when the folder goes.
    controller->stop();
    controller.reset();
    history.reset();
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tekstush
