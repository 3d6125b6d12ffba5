/*
 * Follows a copied image through the clipboard history on three hand-run queues: the files queue
 * takes in the image, main records the item, the recognition queue runs the engine, and main
 * applies the text. Tests either run the queues one by one to stop between stages, or call
 * settle() to finish everything. The codec, engine, clock and log are fakes, but the history file
 * is real and lies in a temporary folder. Releasing a history and opening another on the same path
 * therefore plays the part of a program restart.
 */
#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Clipboard/ImageText.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Platform/Fake/FakeImageCodec.h"
#include "Platform/Fake/FakeTextRecognizer.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

namespace tekstush {
namespace {

namespace fs = std::filesystem;
using Origin = ClipboardItem::Origin;
using Lines = std::vector<std::u16string>;

// Several hand-written items carry this one hash, which makes them entries of the same image.
const std::string importedHash = "0123456789abcdef0123456789abcdef";

// The extra text goes in right after the image object, so it must bring its own leading comma, as
// in ,"collection":"Work". Doubled braces are how fmt writes literal ones.
std::string imageItem(std::string_view id, std::string_view hash, std::int64_t bytes, std::string_view extra = "") {
    return fmt::format(
        R"({{"id":"{}","text":"","kind":"image","firstCopiedAt":1,"lastUsedAt":1,"copyCount":1,)"
        R"("origin":"systemCopy","image":{{"hash":"{}","pixelWidth":4,"pixelHeight":3,"byteCount":{}}}{}}})",
        id, hash, bytes, extra);
}

class ImageImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A random folder name keeps tests from reading each other's history.
        folder = fs::temp_directory_path() / ("tekstush-image-import-" + UUID::random().string());
        path = folder / "Tekstush" / "history.json";
        setLogSink(log);
    }
    void TearDown() override {
        // The log sink is global, so it has to be put back, or later tests would write into this
        // test's capture.
        setLogSink(std::make_shared<StderrLogSink>());
        fs::remove_all(folder);
    }

    // Builds a new history over the same path; the file is read during creation, so saved items
    // are there before a queue runs. The recogniser is set before recognizeMissingText(), because
    // without one nothing is scheduled. Pass false to switch recognition on by hand later.
    std::shared_ptr<ClipboardHistory> open(bool recognizing = true) {
        ClipboardHistory::Options options{path, std::nullopt, main, files, clock, codec, recognition};
        auto history = ClipboardHistory::create(std::move(options));
        history->textRecognizer = ImageText::recognizer(engine);
        if (recognizing) {
            history->recognizesText = true;
            history->recognizeMissingText();
        }
        return history;
    }
    // Call it before open(), which reads the file. The folder is created first because an ofstream
    // does not create directories.
    void writeHistory(const std::vector<std::string>& items) {
        std::string list;
        for (const auto& entry : items) list += (list.empty() ? "" : ",") + entry;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << fmt::format(R"({{"version":1,"items":[{}],"kindDetection":2}})", list);
    }
    // Imports data as a copy from another application and runs every queue until all is done.
    void copy(ClipboardHistory& history, std::optional<std::string> data) {
        // The lambda holds its own copy of the data, so it stays valid however late the import
        // reads it.
        history.importImage(Origin::systemCopy, ClipboardSource{"org.gimp.GIMP", u"GIMP"}, [data] { return data; });
        settle();
    }
    void settle() {
        // One round is not enough. An import is recorded when main runs, at the end of the first
        // round, so its recognition can run in the second, and main then applies the text. Ten
        // rounds leave room to spare.
        for (int round = 0; round < 10; ++round) {
            files->runUntilIdle();
            recognition->runUntilIdle();
            main->runUntilIdle();
        }
    }
    // The item must hold an image, since the optional is read unchecked; a missing index throws
    // through at().
    std::string hashOf(const ClipboardHistory& history, std::size_t index = 0) const {
        return history.items.peek().at(index).image->hash;
    }

    fs::path folder, path;
    // The clock stands before main, whose initialiser takes a raw pointer to it. Members are
    // destroyed in reverse order, so main also goes first.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(Date{760000000});
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>(clock.get());
    std::shared_ptr<ManualQueue> files = std::make_shared<ManualQueue>();
    std::shared_ptr<ManualQueue> recognition = std::make_shared<ManualQueue>();
    std::shared_ptr<FakeImageCodec> codec = std::make_shared<FakeImageCodec>();
    std::shared_ptr<FakeTextRecognizer> engine = std::make_shared<FakeTextRecognizer>();
    std::shared_ptr<CapturingLogSink> log = std::make_shared<CapturingLogSink>();
};

TEST(ImageTextTest, LinesAreJoinedWithoutTheirTerminatorsAndCut) {
    // A terminator at the end of a line is removed, whether \n, \r\n or U+2028, and one \n goes
    // between lines. Empty lines are kept, so the last case starts with a break.
    const struct {
        Lines lines;
        std::u16string text;
    } cases[] = {
        {{}, u""},
        {{u"Привет, мир"}, u"Привет, мир"},
        {{u"Hello\n", u"мир\r\n", u"end\u2028"}, u"Hello\nмир\nend"},
        {{u"", u"after an empty line"}, u"\nafter an empty line"},
    };
    for (const auto& [lines, text] : cases) EXPECT_EQ(ImageText::join(lines), text);

    EXPECT_EQ(ImageText::join({std::u16string(25'000, u'я')}), std::u16string(20'000, u'я'));
    // The separator counts towards the limit: 10,000 units of "a", one line break and 9,999 of "b"
    // make 20,000.
    EXPECT_EQ(ImageText::join({std::u16string(10'000, u'a'), std::u16string(15'000, u'b')}).size(), 20'000u);
    // A cut that would split a surrogate pair keeps the pair out whole.
    std::u16string astral(19'999, u'a');
    // The emoji takes units 20,000 and 20,001, so a plain cut at 20,000 would leave half of it
    // behind.
    astral += u"😀tail";
    EXPECT_EQ(ImageText::join({astral}), std::u16string(19'999, u'a'));
}

TEST_F(ImageImportTest, ACopiedImageIsStoredRecordedAndGetsItsText) {
    auto history = open();
    const std::string data = FakeImageCodec::image(4, 3, "Привет");
    history->importImage(Origin::systemCopy, ClipboardSource{"org.gimp.GIMP", u"GIMP"}, [&] { return data; });
    EXPECT_TRUE(history->items.peek().empty()) << "recorded later, on the main queue";
    // The recognition queue is left alone here, so that the item can be seen before it has a text.
    files->runUntilIdle();
    main->runUntilIdle();
    ASSERT_EQ(history->items.peek().size(), 1u);
    const ClipboardItem item = history->items.peek()[0];
    ASSERT_TRUE(item.image);
    EXPECT_EQ(item.kind, ClipContentKind::image);
    EXPECT_EQ(item.origin, Origin::systemCopy);
    EXPECT_EQ(item.sourceBundleID, "org.gimp.GIMP");
    EXPECT_EQ(item.image->pixelWidth, 4);
    EXPECT_TRUE(fs::exists(history->imageStore()->mainFile(item.image->hash)));
    EXPECT_FALSE(item.recognizedText);

    // The engine finds its result by file name, which contains the hash, so the result can be set
    // only after the import and must be set before recognition runs.
    engine->setResult(item.image->hash + ".png", Lines{u"Привет, мир", u"Hello, world"});
    settle();
    EXPECT_EQ(history->items.peek()[0].recognizedText, u"Привет, мир\nHello, world");
    ASSERT_EQ(engine->calls().size(), 1u);
    EXPECT_EQ(engine->calls()[0], history->imageStore()->mainFile(item.image->hash));
    // The text is saved with the item.
    history->saveNow();
    history.reset();
    // No queue runs after this open(), so the text can only have come from the file.
    EXPECT_EQ(open()->items.peek()[0].recognizedText, u"Привет, мир\nHello, world");
}

TEST_F(ImageImportTest, NothingIsRecordedWithoutDataOrAnImageOrAStore) {
    auto history = open();
    // The three inputs are a source that delivers nothing, bytes that are no image, and empty
    // data; none of them may leave an item behind.
    copy(*history, std::nullopt);
    copy(*history, std::string("not an image"));
    copy(*history, std::string());
    EXPECT_TRUE(history->items.peek().empty());

    // Without a path the history has no place to store images, so even a good image is not
    // recorded.
    auto memory = ClipboardHistory::create({std::nullopt, std::nullopt, main, files, clock, codec, recognition});
    copy(*memory, FakeImageCodec::image(1, 1));
    EXPECT_TRUE(memory->items.peek().empty());
    EXPECT_TRUE(engine->calls().empty());
}

TEST_F(ImageImportTest, TheSameImageCopiedTwiceIsOneItemRecognisedOnce) {
    auto history = open();
    copy(*history, FakeImageCodec::image(4, 3, "same"));
    clock->advance(5);
    copy(*history, FakeImageCodec::image(8, 8, "other"));
    clock->advance(5);
    // The same bytes lead back to the first item: it moves to the front, its count rises to 2 and
    // its time of use is renewed, while the list stays at two.
    copy(*history, FakeImageCodec::image(4, 3, "same"));
    ASSERT_EQ(history->items.peek().size(), 2u);
    const ClipboardItem& front = history->items.peek()[0];
    EXPECT_EQ(front.image->pixelWidth, 4);
    EXPECT_EQ(front.copyCount, 2);
    EXPECT_EQ(front.lastUsedAt, clock->now());
    // An empty text means that recognition ran and found nothing; nullopt means there is no result
    // yet. Mixing them up would recognise such images again.
    EXPECT_EQ(front.recognizedText, u"") << "an image without text";
    EXPECT_EQ(engine->calls().size(), 2u) << "one recognition per image";
}

TEST_F(ImageImportTest, AnImageWithoutTextIsNotRecognisedAgainAtTheNextStart) {
    auto history = open();
    copy(*history, FakeImageCodec::image(4, 3));
    EXPECT_EQ(history->items.peek()[0].recognizedText, u"");
    history->saveNow();
    history.reset();
    history = open();
    settle();
    EXPECT_EQ(history->items.peek()[0].recognizedText, u"");
    // The empty text was saved, so the second start takes the image as done and the count stays at
    // 1.
    EXPECT_EQ(engine->calls().size(), 1u);
}

TEST_F(ImageImportTest, AFailureLogsAndLeavesTheTextForTheNextStart) {
    auto history = open();
    const std::string data = FakeImageCodec::image(4, 3, "x");
    history->importImage(Origin::systemCopy, std::nullopt, [&] { return data; });
    files->runUntilIdle();
    main->runUntilIdle();
    const std::string hash = hashOf(*history);
    engine->setResult(hash + ".png", failure("Не удалось прочитать изображение"));
    settle();
    // The failure leaves nullopt and not an empty text, which is what makes the next start try
    // again.
    EXPECT_FALSE(history->items.peek()[0].recognizedText);
    const auto entries = log->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, Log::clipboard.category());
    EXPECT_EQ(entries[0].level, LogLevel::error);
    EXPECT_EQ(entries[0].message, "Text recognition failed: Не удалось прочитать изображение");
    history->saveNow();
    history.reset();

    engine->setResult(hash + ".png", Lines{u"later"});
    history = open();
    settle();
    EXPECT_EQ(history->items.peek()[0].recognizedText, u"later");
    // One call belongs to the failed run and one to the second start, so the failure was not
    // retried within its own run.
    EXPECT_EQ(engine->calls().size(), 2u);
}

TEST_F(ImageImportTest, EveryItemOfTheImageGetsTheTextUnlessItHasItsOwn) {
    writeHistory({imageItem("00000000-0000-4000-8000-000000000001", importedHash, 10),
                  imageItem("00000000-0000-4000-8000-000000000002", importedHash, 10, R"(,"collection":"Work")"),
                  imageItem("00000000-0000-4000-8000-000000000003", importedHash, 10)});
    engine->setResult(importedHash + ".png", Lines{u"recognised"});
    // Opened with recognition off so that the two calls below are the first ones and can be made
    // back to back.
    auto history = open(false);
    history->recognizesText = true;
    history->recognizeMissingText();
    history->recognizeMissingText();  // the hash is pending: no second run
    // The third item gets a text of its own while the recognition runs.
    history->items.mutate([](auto& list) { list[2].recognizedText = u"own"; });
    settle();
    std::vector<std::optional<std::u16string>> texts;
    for (const auto& item : history->items.peek()) texts.push_back(item.recognizedText);
    // One run fills the first two items, which share the hash, including the one in a collection.
    // The third keeps the text it received in the meantime.
    EXPECT_EQ(texts, (std::vector<std::optional<std::u16string>>{u"recognised", u"recognised", u"own"}));
    EXPECT_EQ(engine->calls().size(), 1u);
}

TEST_F(ImageImportTest, RecognitionWaitsUntilSwitchedOn) {
    auto history = open(false);
    copy(*history, FakeImageCodec::image(4, 3));
    EXPECT_FALSE(history->items.peek()[0].recognizedText);
    EXPECT_TRUE(engine->calls().empty());
    // Kept from before the recognition to show that applying even an empty text changes the
    // version.
    const auto version = history->items.peek()[0].version;

    history->recognizesText = true;
    history->recognizeMissingText();
    settle();
    EXPECT_EQ(history->items.peek()[0].recognizedText, u"");
    // Search reads the recognised text: the item is another version now.
    EXPECT_NE(history->items.peek()[0].version, version);

    // Without a recogniser nothing is scheduled.
    auto other = open(false);
    // The switch is on but the recogniser is gone: both are needed.
    other->textRecognizer = nullptr;
    other->recognizesText = true;
    copy(*other, FakeImageCodec::image(5, 5));
    other->recognizeMissingText();
    settle();
    // The one call is the first history's; the second one added none.
    EXPECT_EQ(engine->calls().size(), 1u);
}

TEST_F(ImageImportTest, NewestImagesAreRecognisedFirst) {
    auto history = open(false);
    copy(*history, FakeImageCodec::image(1, 1, "old"));
    clock->advance(1);
    copy(*history, FakeImageCodec::image(2, 2, "new"));
    history->recognizesText = true;
    history->recognizeMissingText();
    settle();
    ASSERT_EQ(engine->calls().size(), 2u);
    // Index 0 is the newest item, and the file's stem is the image hash, so comparing stems shows
    // the order of the calls.
    EXPECT_EQ(engine->calls()[0].stem(), hashOf(*history, 0));
    EXPECT_EQ(engine->calls()[1].stem(), hashOf(*history, 1));
}

TEST_F(ImageImportTest, ResultsAndImportsOfAReleasedHistoryAreDropped) {
    auto history = open(false);
    copy(*history, FakeImageCodec::image(1, 1, "first"));
    const std::string data = FakeImageCodec::image(2, 2, "second");
    history->importImage(Origin::systemCopy, std::nullopt, [&] { return data; });
    // Stops halfway: the recording now waits on main, so the save below contains the first image
    // only.
    files->runUntilIdle();
    history->saveNow();
    history.reset();
    settle();  // the recording of the import finds no history

    history = open(false);
    ASSERT_EQ(history->items.peek().size(), 1u);
    history->recognizesText = true;
    history->recognizeMissingText();
    // The engine runs while the history is alive, but its result is still queued on main when the
    // history goes.
    recognition->runUntilIdle();
    history.reset();
    main->runUntilIdle();  // the result finds no history
    EXPECT_EQ(engine->calls().size(), 1u);
    history = open(false);
    // The engine was called, yet its text reached neither a history nor the file.
    EXPECT_FALSE(history->items.peek()[0].recognizedText);

    // Recognitions still queued for a released history are not run.
    history->recognizesText = true;
    history->recognizeMissingText();
    // Released before the recognition queue runs, unlike above, so the engine is not called and
    // the count stays at 1.
    history.reset();
    settle();
    EXPECT_EQ(engine->calls().size(), 1u);
}

TEST_F(ImageImportTest, ImageBytesCountEveryItemThatHoldsAnImage) {
    EXPECT_EQ(open()->imageBytes(), 0);
    writeHistory({imageItem("00000000-0000-4000-8000-000000000001", importedHash, 700),
                  imageItem("00000000-0000-4000-8000-000000000002", importedHash, 700, R"(,"collection":"Work")"),
                  R"({"id":"00000000-0000-4000-8000-000000000003","text":"text","kind":"text","firstCopiedAt":1,)"
                  R"("lastUsedAt":1,"copyCount":1,"origin":"systemCopy"})"});
    // Two items of 700 bytes give 1400 although they share one image, and the text item adds
    // nothing. The sizes come from the saved records, as no image file was written here.
    EXPECT_EQ(open(false)->imageBytes(), 1400);
}

}  // namespace
}  // namespace tekstush
