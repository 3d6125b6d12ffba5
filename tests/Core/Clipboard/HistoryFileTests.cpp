/*
 * Checks how the clipboard history is loaded from its JSON document, held in memory and saved
 * back, along with the long texts and images stored in files beside it. Tests plant bytes on disk,
 * open a history, change it, and then look at the items, the log and the files that result. Two
 * manual queues set the order of events: the main one carries the save delay and the file one the
 * delayed writes and the clean-up, so a delayed save needs main advanced first and the file queue
 * run after it. By contrast, saveNow has written the document by the time it returns.
 */
#include "Core/Clipboard/ClipImageStore.h"
#include "Core/Clipboard/ClipboardHistory.h"

#include "Core/Foundation/FileFaults.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <malloc.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace tekstush {
namespace {

namespace fs = std::filesystem;
using Origin = ClipboardItem::Origin;

// A name of the form the history gives its images and text files, 32 lowercase hexadecimal digits.
// Only files named in this form are candidates for the clean-up at load.
const std::string storedHash = "0123456789abcdef0123456789abcdef";

// The item of a selection copied in an editor, copied again, put into Work and pasted once.
const char* const workedExample = R"({"version":1,"items":[{
  "id":"9F1C2E4A-7B3D-4E8F-A1B2-C3D4E5F6A7B8","text":"Встреча переносится на четверг","kind":"text",
  "collection":"Work","collectedAt":763718400,"firstCopiedAt":763637400,"lastUsedAt":763638135.5,
  "lastPastedAt":763719000,"copyCount":2,"pasteCount":1,"origin":"selection",
  "sourceBundleID":"org.gnome.TextEditor","sourceAppName":"TextEdit","isPinned":true,"pinnedAt":763718400}],
  "collections":["Work"],"kindDetection":2})";

// Text and extra go into the JSON unescaped, so a test can plant escapes and even broken bytes.
// The extra part starts with its own comma and comes last; as the later of two equal keys wins in
// the reader, it can also override "kind", "origin" or "copyCount" set before it.
std::string item(std::string_view id, std::string_view text, double lastUsedAt, std::string_view extra = "") {
    return fmt::format(R"({{"id":"{}","text":"{}","kind":"text","firstCopiedAt":1,"lastUsedAt":{},"copyCount":1,)"
                       R"("origin":"systemCopy"{}}})",
                       id, text, lastUsedAt, extra);
}

// The default extra marks the kinds as already detected, so loading changes nothing by itself. A
// caller that passes its own extra has to repeat that key, or the load detects the kinds again and
// schedules a save.
std::string document(const std::vector<std::string>& items, std::string_view extra = R"(,"kindDetection":2)") {
    std::string list;
    for (const auto& entry : items) list += (list.empty() ? "" : ",") + entry;
    return fmt::format(R"({{"version":1,"items":[{}]{}}})", list, extra);
}

// The keys of an image item, after the text item's.
std::string image(std::string_view hash) {
    return fmt::format(R"(,"kind":"image","image":{{"hash":"{}","pixelWidth":1,"pixelHeight":1,"byteCount":1}})", hash);
}

// Fixed ids that differ in the last digit, so a test can say which item survived, was merged or
// got a new id.
const std::string id1 = "00000000-0000-4000-8000-000000000001";
const std::string id2 = "00000000-0000-4000-8000-000000000002";
const std::string id3 = "00000000-0000-4000-8000-000000000003";

class HistoryFileTest : public ::testing::Test {
protected:
    // Each test gets a random folder that is not created here, so opening straight away is a true
    // first start. The log sink must be in place before a history is opened, since loading already
    // writes to it.
    void SetUp() override {
        folder = fs::temp_directory_path() / ("tekstush-history-file-" + UUID::random().string());
        path = folder / "Tekstush" / "history.json";
        setLogSink(log);
    }
    // The sink is set for the whole process, so it is put back for the tests that follow before
    // the folder is removed.
    void TearDown() override {
        setLogSink(std::make_shared<StderrLogSink>());
        fs::remove_all(folder);
    }
    // Loads before it returns: items and log lines can be checked at once. Work left to the file
    // queue, such as removing orphaned files, happens only when the test runs that queue.
    std::shared_ptr<ClipboardHistory> open() {
        return ClipboardHistory::create({path, std::nullopt, main, files, clock});
    }
    // Replaces the whole file, creating the folder with ordinary permissions. The tests that check
    // for restrictive modes rely on the history setting them itself.
    void write(std::string_view bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << bytes;
    }
    // Records a copy and saves at once, as quitting would.
    void saveAChange(ClipboardHistory& history) {
        history.recordCopy(u"new", Origin::explicit_, std::nullopt);
        history.saveNow();
        files->runUntilIdle();
    }
    // A file that is missing or does not parse comes back as a null value, so a failed save shows
    // up as a failed comparison.
    Json saved() const { return parseJson(readFile(path, 64 << 20).value_or("")).value_or(Json()); }
    // Lists the damaged documents moved out of the way. The folder has to exist, as the directory
    // iterator throws otherwise.
    std::vector<fs::path> setAside() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(path.parent_path()))
            if (entry.path().filename().string().starts_with("history.json.corrupt-")) found.push_back(entry.path());
        return found;
    }

    fs::path folder, path;
    // Later than the dates in the planted documents unless a test means otherwise, because a
    // stored date beyond the current time is brought back to it on load.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(Date{770000000});
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>(clock.get());
    // Has no clock, unlike the main queue: tasks wait here until a test runs them, which makes the
    // moment between scheduling a write and doing it visible.
    std::shared_ptr<ManualQueue> files = std::make_shared<ManualQueue>();
    std::shared_ptr<CapturingLogSink> log = std::make_shared<CapturingLogSink>();
};

TEST_F(HistoryFileTest, WorkedExampleRoundTrips) {
    write(workedExample);
    auto history = open();
    ASSERT_EQ(history->items.peek().size(), 1u);
    const ClipboardItem& item = history->items.peek()[0];
    EXPECT_EQ(item.id.string(), "9F1C2E4A-7B3D-4E8F-A1B2-C3D4E5F6A7B8");
    EXPECT_EQ(item.text, u"Встреча переносится на четверг");
    EXPECT_EQ(item.collection, u"Work");
    EXPECT_EQ(item.collectedAt, Date{763718400});
    EXPECT_EQ(item.lastUsedAt, Date{763638135.5});
    EXPECT_EQ(item.pasteCount, 1);
    EXPECT_EQ(item.origin, Origin::selection);
    EXPECT_EQ(item.sourceAppName, u"TextEdit");
    EXPECT_TRUE(log->contains("Loaded 1 history items"));

    // Nothing was changed, so the items written must equal the items read, key for key. The mode
    // check below also shows that the file was really written anew, as the planted one normally
    // has wider permissions.
    history->saveNow();
    const Json json = saved();
    const Json expected = parseJson(workedExample).value();
    EXPECT_EQ(json["items"], expected["items"]);
    EXPECT_EQ(json["collections"], expected["collections"]);
    // No collection has an icon of its own, and in that case the key is left out rather than
    // written empty.
    EXPECT_FALSE(json.contains("collectionIcons"));
    EXPECT_EQ(json["version"], 1);
    EXPECT_EQ(json["kindDetection"], 2);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Documents are read quickly when they look like ours and strictly otherwise; both readings must give the same
// history for every document, well-formed or not.
TEST_F(HistoryFileTest, TheQuickReadingAgreesWithTheStrictOne) {
    // Flattens a loaded history into one string holding the items, the entries kept unread, the
    // collections, the icons and the flags. A field left out here could differ between the two
    // readers without the test noticing, so a new field has to be added.
    const auto describe = [](const LoadedHistory& loaded) {
        Json out;
        for (const auto& stored : loaded.items) {
            const ClipboardItem& item = stored.item;
            Json entry{{"text", utf8(item.text)},
                       {"kind", rawValue(item.kind)},
                       {"first", item.firstCopiedAt.secondsSinceReferenceDate},
                       {"last", item.lastUsedAt.secondsSinceReferenceDate},
                       {"copies", item.copyCount},
                       {"origin", rawValue(item.origin)},
                       {"foreign", stored.foreignKeys},
                       {"file", stored.textFile.value_or("")}};
            // A repeated id is replaced by a random one.
            if (!loaded.renumbered) entry["id"] = item.id.string();
            if (item.image) entry["image"] = item.image->toJson();
            if (item.filePaths)
                for (const auto& path : *item.filePaths) entry["paths"].push_back(utf8(path));
            for (const auto& [key, text] : {std::pair{"recognized", &item.recognizedText},
                                            {"title", &item.title},
                                            {"collection", &item.collection},
                                            {"app", &item.sourceAppName}})
                if (*text) entry[key] = utf8(**text);
            if (item.collectedAt) entry["collected"] = item.collectedAt->secondsSinceReferenceDate;
            if (item.lastPastedAt) entry["pasted"] = item.lastPastedAt->secondsSinceReferenceDate;
            if (item.pasteCount) entry["pastes"] = *item.pasteCount;
            if (item.sourceBundleID) entry["bundle"] = *item.sourceBundleID;
            out["items"].push_back(entry);
        }
        // Entries that could not be read are part of the result as well: the readers must agree on
        // what is kept, on whether it belongs to a collection, and on its last activity, where -1
        // stands for none.
        for (const auto& kept : loaded.unreadable)
            out["unreadable"].push_back({kept.json, kept.inCollection, kept.textFile.value_or(""),
                                         kept.lastActivity ? kept.lastActivity->secondsSinceReferenceDate : -1.0});
        for (const auto& name : loaded.collections) out["collections"].push_back(utf8(name));
        for (const auto& [name, icon] : loaded.icons) out["icons"][utf8(name)] = icon;
        out["rest"] = {loaded.foreignKeys, loaded.redetect, loaded.renumbered, loaded.clamped};
        return out.dump();
    };
    // Turns a rejection into text, so two readers that both refuse a document must also give the
    // same reason. Another kind of exception is not caught and fails the test.
    const auto read = [&](auto decode, std::string_view bytes) {
        try {
            return describe(decode(bytes, clock->now(), path));
        } catch (const HistoryRejected& rejected) {
            return "rejected: " + rejected.reason;
        }
    };
    // One text file exists under the hash of its content, and the document below names it and a
    // second one that does not exist, so both outcomes of looking up a text file are compared.
    fs::create_directories(HistoryFormat::textFolder(path));
    const std::string fileText = "Длинный текст из файла";
    const std::string textHash = contentHash(fileText).value();  // as the history names its text files
    std::ofstream(HistoryFormat::textFile(path, textHash)) << fileText;
    // Mixes escapes, a surrogate pair and plain Cyrillic in one set of values, to cover both
    // strings that can be taken as they stand and strings that need decoding.
    const std::string odd =
        R"(,"title":"\u0041\u00e9\ud83d\ude00\n\t\\\/\"","sourceAppName":"Ёж","sourceBundleID":"a.b")";
    const std::string documents[] = {
        workedExample,
        document(
            {item(id1, "плоский", 5), item(id2, "второй", 6, odd),
             item(id3, "в коллекции", 7, R"(,"collection":"Work","pinnedAt":3)")},
            R"(,"collections":["Work","Пустая"],"collectionIcons":{"Work":"briefcase","Пустая":"folder"},"kindDetection":2)"),
        document({item(id1, "файл", 5, R"(,"textFile":")" + textHash + R"(")"),
                  item(id2, "нет файла", 6, R"(,"textFile":"fedcba9876543210fedcba9876543210")")}),
        document({item(id1, "картинка", 5, image(storedHash)),
                  item(id2, "пути", 6, R"(,"kind":"file","filePaths":["/a","/б"])")}),
        document({item(id1, "повтор", 5), item(id1, "повтор", 6)}),
        document({item(id1, "новый ключ", 5, R"(,"zeta":[1,{"b":null}],"alpha":"x")")},
                 R"(,"future":{"x":1},"kindDetection":2)"),
        document({item(id1, "дважды", 5, R"(,"title":"a","title":"b")")}),
        document({item(id1, "ключ \\u0074ext", 5, R"(,"\u0074itle":"escaped key")")}),
        document({item(id1, "nulls", 5, R"(,"title":null,"collectedAt":null,"pasteCount":null,"isPinned":null)")}),
        document({item(id1, "числа", -1e300, R"(,"collectedAt":1e300,"pasteCount":-5,"lastPastedAt":-0)")}),
        document({item(id1, "большие", 5,
                       R"(,"pasteCount":18446744073709551615,"collectedAt":123456789012345678901234567890)")}),
        document({item(id1, "дробный счёт", 5, R"(,"pasteCount":1.0)")}),
        document({item(id1, "большой счёт", 5, R"(,"pasteCount":123456789012345678901234567890)")}),
        document({R"("строка")", "[1,2]", "null", "{}", item(id1, "живой", 5)}),
        document({item(id1, "плохой kind", 5, R"(,"kind":"mystery")")}),
        document({item("not-a-uuid", "плохой id", 5)}),
        document({item(id1, "одинокая половинка \\ud800", 5)}),
        document({item(id1, "обрыв \\u12", 5)}),
        document({item(id1, "плохой литерал", 5, R"(,"isPinned":tru)")}),
        document({item(id1, "огромное", 5, R"(,"collectedAt":1e400)")}),
        document({item(id1, "текст", 5)}) + " trailing",
        document({item(id1, "текст", 5)}) + "}",
        R"({"version":1,"items":[9551615,"origin":"systemCopy","future":{"x":[2,2]}},{"id":"x"}]})",
        "\xEF\xBB\xBF" + document({item(id1, "BOM", 5)}),
        document({item(id1, "управляющий \x01 знак", 5)}),
        document({item(id1, "плохой \xC0\xAF UTF-8", 5)}),
        document({item(id1, "глубоко", 5, R"(,"deep":)" + std::string(70, '[') + std::string(70, ']'))}),
        document({item(id1, "версия", 5)}, R"(,"version":2)"),
        R"({"version":1.5,"items":[]})",
        R"({"items":[]})",
        R"({"version":1,"items":{}})",
        R"({"version":1,"items":[],"collections":["a",1]})",
        R"({"version":1,"items":[],"collectionIcons":{"a":1,"b":"star"}})",
        R"({"version":1,"items":[],"kindDetection":"2"})",
        "[]",
        "",
    };
    // Prints the document itself on failure, since the rows carry no names.
    for (const auto& bytes : documents)
        EXPECT_EQ(read(decodeHistory, bytes), read(decodeHistoryStrictly, bytes)) << bytes;
}

// Once read, the history keeps nothing of the reader's own: the file is read once a run, and buffers the size of
// the file kept for another reading would stay for the whole of it.
TEST(HistoryDocument, ReadingKeepsNoneOfTheReadersBuffers) {
    // Two thousand entries make the document large enough that a retained buffer of its size
    // stands out from small allocations.
    std::vector<std::string> items;
    for (int i = 0; i < 2000; ++i)
        items.push_back(item(fmt::format("00000000-0000-4000-8000-{:012}", i),
                             fmt::format("запись номер {}, скопированная из редактора", i), i + 1));
    const std::string bytes = document(items);
    // A thread of its own, as the history's file queue is: what the reading keeps per thread shows while it runs.
    std::jthread([&] {
        // Adds the blocks that malloc maps directly to those in use in its heap. Without hblkhd a
        // single very large buffer could be held and not be counted.
        const auto held = [] {
            const struct mallinfo2 now = mallinfo2();
            return static_cast<long long>(now.uordblks + now.hblkhd);
        };
        const long long before = held();
        // The loaded history is a temporary that is destroyed at the end of this line, and only
        // its size is kept. What is still held afterwards therefore belongs to the reader, and it
        // may come to at most an eighth of the document.
        std::size_t read = decodeHistory(bytes, Date{1e9}, "history.json").items.size();
        EXPECT_EQ(read, items.size());
        EXPECT_LT(held() - before, static_cast<long long>(bytes.size() / 8)) << bytes.size() << " bytes read";
    });
}

// Loading in the background, the history records at once; what is recorded meanwhile joins the loaded items as
// if recorded after them, under the ids it was given, and nothing is written before the load is over.
TEST_F(HistoryFileTest, ABackgroundLoadLosesNoCopyMadeMeanwhile) {
    // One old item that is not copied again and one that is, to tell plain joining from merging.
    write(document({item(id1, "старый", 5), item(id2, "повтор", 6)}));
    const auto original = readFile(path, 1 << 20);
    const auto start = [&] {
        return ClipboardHistory::create(
            {.storagePath = path, .mainQueue = main, .fileQueue = files, .clock = clock, .loadsInBackground = true});
    };
    const auto texts = [](const ClipboardHistory& history) {
        std::vector<std::u16string> out;
        for (const auto& entry : history.items.peek()) out.push_back(entry.text);
        return out;
    };
    auto history = start();
    EXPECT_TRUE(history->isLoading());
    // Recorded before the file has been read, so it gets its id now. The caller may already hold
    // that id, which is why the same one is expected after the load.
    const auto fresh = history->recordCopy(u"новый", Origin::systemCopy, std::nullopt);
    clock->advance(1);
    history->recordCopy(u"повтор", Origin::selection, ClipboardSource{"org.example.mail", u"Почта"});
    history->recordCopy(u"передумал", Origin::selection, std::nullopt);
    // The second copy of the same text is undone while the load is pending. The first remains, so
    // the text appears once in the list.
    EXPECT_TRUE(history->undo(*history->recordCopy(u"передумал", Origin::selection, std::nullopt)));
    EXPECT_EQ(texts(*history), (std::vector<std::u16string>{u"передумал", u"повтор", u"новый"}));
    main->advance(5);
    EXPECT_EQ(readFile(path, 1 << 20), original);

    // The file queue reads the document and the main queue then takes the result over. Both have
    // to run, in this order, before the load counts as finished.
    files->runUntilIdle();
    main->runUntilIdle();
    EXPECT_FALSE(history->isLoading());
    EXPECT_EQ(texts(*history), (std::vector<std::u16string>{u"передумал", u"повтор", u"новый", u"старый"}));
    const auto& list = history->items.peek();
    // The repeat merges into the item from the file: that item keeps its id, its count goes from 1
    // to 2, and the application of the newer copy becomes its source.
    EXPECT_EQ(list[1].id.string(), id2);
    EXPECT_EQ(list[1].copyCount, 2);
    EXPECT_EQ(list[1].sourceAppName, u"Почта");
    EXPECT_EQ(list[2].id, fresh->item.id);
    // Past the save delay, so the joined list reaches the file: two loaded items and three
    // recorded texts, one of them shared, make four.
    main->advance(2);
    files->runUntilIdle();
    EXPECT_EQ(saved()["items"].size(), 4u);

    // Saving at once, as quitting does, and anything but recording wait for the load.
    auto quitting = start();
    quitting->recordCopy(u"в последний момент", Origin::systemCopy, std::nullopt);
    // Has to finish the load first, or it would write one item over the four already in the file.
    // Four and one make the five expected.
    quitting->saveNow();
    EXPECT_FALSE(quitting->isLoading());
    EXPECT_EQ(saved()["items"].size(), 5u);
    auto deleting = start();
    // Deleting needs the loaded items, so the call completes the load before it acts: five in the
    // file, less one. The queues run afterwards must not bring the deleted item back by applying
    // the load a second time.
    deleting->deleteItems({*UUID::parse(id1)});
    EXPECT_EQ(deleting->items.peek().size(), 4u);
    files->runUntilIdle();
    main->runUntilIdle();
    EXPECT_EQ(deleting->items.peek().size(), 4u);

    // The load keeps what a load in the foreground keeps: the limit in force may still be the default one,
    // and it waits for the next copy.
    std::vector<std::string> many;
    // The ids start at 10 and are distinct, so all 201 entries stand for items of their own.
    for (int i = 0; i < 201; ++i)
        many.push_back(item(fmt::format("00000000-0000-4000-8000-{:012}", i + 10), fmt::format("n{}", i), i + 10));
    write(document(many));
    auto large = start();
    files->runUntilIdle();
    main->runUntilIdle();
    EXPECT_EQ(large->items.peek().size(), 201u);
}

TEST_F(HistoryFileTest, FirstStartCreatesTheFolderAndFileOneSecondAfterAChange) {
    auto history = open();
    EXPECT_TRUE(history->items.peek().empty());
    EXPECT_TRUE(log->entries().empty());
    history->recordCopy(u"first", Origin::explicit_, std::nullopt);
    // The delay is one second. At 0.9 s nothing has been scheduled for the file queue, and at 1.1
    // s the write is scheduled but not done.
    main->advance(0.9);
    files->runUntilIdle();
    EXPECT_FALSE(fs::exists(path));
    main->advance(0.2);
    EXPECT_FALSE(fs::exists(path)) << "written on the file queue";
    files->runUntilIdle();
    ASSERT_TRUE(fs::exists(path));
    struct stat info {};
    ::stat(path.parent_path().c_str(), &info);
    // The folder is created by the history, open to its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const Json json = saved();
    // A history without collections writes an empty array, while an item outside a collection
    // writes "isPinned" as false and leaves "pinnedAt" out.
    EXPECT_EQ(json["collections"], Json::array());
    EXPECT_EQ(json["items"][0]["isPinned"], false);
    EXPECT_FALSE(json["items"][0].contains("pinnedAt"));
}

TEST_F(HistoryFileTest, BurstsOfChangesWriteOnce) {
    auto history = open();
    // Ten changes 0.09 s apart take 0.9 s in all, so the delayed save has not come due when
    // saveNow is called.
    for (int i = 0; i < 10; ++i) {
        history->recordCopy(u"text " + utf16(std::to_string(i)), Origin::explicit_, std::nullopt);
        main->advance(0.09);
    }
    EXPECT_FALSE(fs::exists(path));
    history->saveNow();
    EXPECT_TRUE(fs::exists(path));
    fs::remove(path);
    main->advance(5);
    EXPECT_FALSE(fs::exists(path));  // the pending save went with saveNow
    // A released store does not save.
    history->recordCopy(u"last", Origin::explicit_, std::nullopt);
    history.reset();
    main->advance(5);
    EXPECT_FALSE(fs::exists(path));
}

// One copy every 0.45 s never leaves the quiet second the save waits for: all of them were lost to a kill.
TEST_F(HistoryFileTest, ASteadyStreamOfChangesStillReachesTheFileEveryFewSeconds) {
    auto history = open();
    std::size_t lastSaved = 0;
    double sinceSaved = 0;
    // Sixty different texts over 27 s, with gaps shorter than the one-second delay. If each change
    // simply restarted the delay, no save would happen in the loop at all.
    for (int i = 0; i < 60; ++i) {
        history->recordCopy(u"copy " + utf16(std::to_string(i)), Origin::explicit_, std::nullopt);
        main->advance(0.45);
        sinceSaved += 0.45;
        files->runUntilIdle();
        const std::size_t saved = fs::exists(path) ? this->saved()["items"].size() : 0;
        // A grown count marks a save. The time since the last one starts again from there, and the
        // history may not go unsaved for more than 5.5 s, about twelve copies.
        if (saved != lastSaved) {
            EXPECT_GT(saved, lastSaved);
            lastSaved = saved;
            sinceSaved = 0;
        }
        ASSERT_LE(sinceSaved, 5.5) << "no save for " << sinceSaved << " s after " << i + 1 << " copies";
    }
    EXPECT_GE(lastSaved, 50u);
    // The stream ends: its last copies follow a quiet second later, and once.
    main->advance(1);
    files->runUntilIdle();
    EXPECT_EQ(saved()["items"].size(), 60u);
    // With the file removed and both queues run, a further save would create it again.
    fs::remove(path);
    main->advance(10);
    files->runUntilIdle();
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(HistoryFileTest, LegacyKeysUnknownKeysAndNulls) {
    // The three items separate the cases: "pinnedAt" becomes the collecting date when a collection
    // is named, is ignored without one, and "isPinned" alone puts an item in no collection. The
    // extra part also repeats "version" with 7, which does not keep the document from loading.
    write(document({item(id1, "a", 30, R"(,"collection":"Work","pinnedAt":5,"future":{"x":1})"),
                    item(id2, "b", 20, R"(,"pinnedAt":6,"title":null)"), item(id3, "c", 10, R"(,"isPinned":true)")},
                   R"(,"version":7,"kindDetection":2,"other":[1])"));
    auto history = open();
    ASSERT_EQ(history->items.peek().size(), 3u);
    EXPECT_EQ(history->items.peek()[0].collectedAt, Date{5});
    EXPECT_EQ(history->items.peek()[1].collectedAt, std::nullopt);
    EXPECT_EQ(history->items.peek()[1].title, std::nullopt);
    EXPECT_EQ(history->items.peek()[2].collection, std::nullopt);
    // The document lists no collections, so this one comes from the item that names it.
    EXPECT_EQ(history->collections.peek(), (std::vector<std::u16string>{u"Work"}));
    // What a newer version wrote goes back as it was.
    history->saveNow();
    const Json json = saved();
    // Keys the reader does not know are carried with the document or the item they came from and
    // are written back in the same place; an item that had none gets none.
    EXPECT_EQ(json["other"], Json::parse("[1]"));
    EXPECT_EQ(json["items"][0]["future"], Json::parse(R"({"x":1})"));
    EXPECT_FALSE(json["items"][1].contains("future"));
}

TEST_F(HistoryFileTest, LoadSortsStablyAndRepairsCollectionsAndIcons) {
    // Two items share the time 20 and must stay in file order after sorting newest first. The
    // collection Extra is named by an item only and goes after the listed ones. Of the icons,
    // "folder" is dropped because it is what a collection shows anyway, and the one for Gone
    // because there is no such collection.
    write(document(
        {item(id1, "old", 10), item(id2, "tie first", 20, R"(,"collection":"Extra")"), item(id3, "tie second", 20)},
        R"(,"collections":["Work"],"collectionIcons":{"Work":"folder","Gone":"star","Extra":"star"},"kindDetection":2)"));
    auto history = open();
    std::vector<std::u16string> texts;
    for (const auto& entry : history->items.peek()) texts.push_back(entry.text);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"tie first", u"tie second", u"old"}));
    EXPECT_EQ(history->collections.peek(), (std::vector<std::u16string>{u"Work", u"Extra"}));
    EXPECT_EQ(history->collectionIcons.peek(), (std::map<std::u16string, std::string>{{u"Extra", "star"}}));
}

TEST_F(HistoryFileTest, OldKindDetectionIsRedoneOnceAndSaved) {
    // The later "kind" key wins in the reader, so the image item keeps "image".
    write(document({item(id1, "https://example.com", 3), item(id2, "", 2, image(storedHash)),
                    item(id3, "/tmp/x", 1, R"(,"filePaths":["/tmp/x"])")},
                   R"(,"kindDetection":1)"));
    auto history = open();
    // The stored kind was "text". The link is the one change the log counts; the image and file
    // items keep what they had.
    EXPECT_EQ(history->items.peek()[0].kind, ClipContentKind::link);
    EXPECT_EQ(history->items.peek()[2].kind, ClipContentKind::text);  // a file item keeps its stored kind
    EXPECT_TRUE(log->contains("Re-detected content kinds, 1 changed"));
    // Nothing but the load happened, so the new marker reaches the file because the detection
    // itself schedules a save.
    main->advance(1.1);
    files->runUntilIdle();
    EXPECT_EQ(saved()["kindDetection"], 2);

    // A fresh sink, as the first one still holds the line this start must not write.
    log = std::make_shared<CapturingLogSink>();
    setLogSink(log);
    open();
    EXPECT_FALSE(log->contains("Re-detected"));
}

TEST_F(HistoryFileTest, NoKindDetectionKeyStillLogsWhenNothingChanged) {
    // An empty extra leaves the marker out of the document, which counts as an old detection: the
    // work is done and logged even though the one item stays as it was.
    write(document({item(id1, "plain", 1)}, ""));
    open();
    EXPECT_TRUE(log->contains("Re-detected content kinds, 0 changed"));
}

TEST_F(HistoryFileTest, ABadFileIsSetAsideAndItsImagesAreKept) {
    // Each of these is refused as a whole rather than entry by entry: no JSON, no version, items
    // that are no list, a top level that is no object, and nesting 100 deep.
    const std::vector<std::string> bad = {
        "not json",
        R"({"items":[]})",
        R"({"version":1,"items":{}})",
        R"([1])",
        R"({"version":1,"items":[)" + std::string(100, '[') + std::string(100, ']') + "]}",
    };
    for (const auto& bytes : bad) {
        SCOPED_TRACE(bytes);
        // Starts each round from an empty folder, since a set-aside file of the round before would
        // add to the count.
        fs::remove_all(folder);
        write(bytes);
        const auto images = path.parent_path() / "Images";
        fs::create_directories(images);
        std::ofstream(images / (storedHash + ".png")) << "png";
        log = std::make_shared<CapturingLogSink>();
        setLogSink(log);
        auto history = open();
        EXPECT_TRUE(history->items.peek().empty());
        EXPECT_TRUE(log->contains("Failed to load history: "));
        ASSERT_EQ(setAside().size(), 1u);
        EXPECT_EQ(readFile(setAside()[0], 1 << 20), bytes);
        files->runUntilIdle();
        // Without a readable document no item names this image, and the clean-up would normally
        // remove it. It stays because the set-aside document may still refer to it.
        EXPECT_TRUE(fs::exists(images / (storedHash + ".png")));
        // The next save writes a fresh file beside the one set aside.
        history->recordCopy(u"new", Origin::explicit_, std::nullopt);
        history->saveNow();
        EXPECT_EQ(saved()["items"].size(), 1u);
        EXPECT_EQ(readFile(setAside()[0], 1 << 20), bytes);
        // Later starts keep the images while the set-aside file exists.
        open();
        files->runUntilIdle();
        EXPECT_TRUE(fs::exists(images / (storedHash + ".png")));
    }
}

// A damaged file that comes back at every start (restored by a backup or a sync) added a full copy each time.
TEST_F(HistoryFileTest, AFileDamagedTheSameWayIsSetAsideOnce) {
    const std::vector<std::string> starts = {"damaged", "damaged", "damaged", "damaged too", "damaged"};
    for (std::size_t i = 0; i < starts.size(); ++i) {
        write(starts[i]);
        open();
        // Gives each start its own second, so the copies differ in the time they were set aside.
        clock->advance(1);
    }
    std::multiset<std::string> kept;
    for (const auto& file : setAside()) kept.insert(readFile(file, 1 << 20).value_or("?"));
    EXPECT_EQ(kept, (std::multiset<std::string>{"damaged", "damaged too"}));
    // The copy kept is the newest: retention counts from the last time the file was set aside.
    auto history = open();
    // The starts fall on seconds 0 to 4 and the clock now stands at 5. "damaged" was last seen at
    // 4 and is 1 s old, which is not past a retention of 1 s; "damaged too" dates from 3 and goes.
    // Had the first copy kept its old time, it would have gone as well.
    history->setRetention(1);
    files->runUntilIdle();
    kept.clear();
    for (const auto& file : setAside()) kept.insert(readFile(file, 1 << 20).value_or("?"));
    EXPECT_EQ(kept, (std::multiset<std::string>{"damaged"}));
}

TEST_F(HistoryFileTest, AFileThatCannotBeReadStaysAndIsNotSavedOver) {
    // A FIFO hung the start; a read error set the file aside and saved an empty history in its place.
    fs::create_directories(path.parent_path());
    fault::makeFifo(path);
    {
        auto history = open();
        EXPECT_TRUE(history->items.peek().empty());
        EXPECT_TRUE(log->contains("not a regular file"));
        saveAChange(*history);
    }
    EXPECT_EQ(fs::status(path).type(), fs::file_type::fifo);
    EXPECT_TRUE(setAside().empty());
    fs::remove(path);

    const std::string bytes = document({item(id1, "kept", 1)});
    write(bytes);
    fault::makeUnreadable(path);
    // The child process gives up the rights that let root read a file regardless of its mode;
    // doing so here would affect the later tests. Only the child's exit code comes back, so all
    // conditions are folded into it: the file has its old bytes, nothing was set aside, the new
    // copy is in memory, and the log names the cause.
    EXPECT_EXIT(
        {
            fault::dropFileCapabilities();
            auto history = open();
            saveAChange(*history);
            ::chmod(path.c_str(), 0600);
            const bool kept =
                readFile(path, 1 << 20) == bytes && setAside().empty() && history->items.peek().size() == 1;
            std::exit(kept && log->contains("Permission denied") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(HistoryFileTest, AFolderOthersControlIsNeitherReadNorWritten) {
    // Changing the owner needs root. Without that the folder would still be the user's own and the
    // test would prove nothing.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder away";
    const std::string bytes = document({item(id1, "planted", 1)});
    write(bytes);
    ::chown(path.parent_path().c_str(), 65534, 65534);
    auto history = open();
    EXPECT_TRUE(history->items.peek().empty());
    EXPECT_TRUE(log->contains("its folder cannot be used"));
    EXPECT_TRUE(log->contains("принадлежит другому пользователю"));
    // The refusal covers saving too. The planted document must keep its bytes although the history
    // in memory has changed.
    saveAChange(*history);
    EXPECT_EQ(readFile(path, 1 << 20), bytes);
}

// The log says what is wrong with the folder: a file in its place is no folder that others control.
TEST_F(HistoryFileTest, AFileInTheFoldersPlaceIsNamedAsSuch) {
    fs::create_directories(folder);
    std::ofstream(path.parent_path()) << "not a folder";
    auto history = open();
    EXPECT_TRUE(history->items.peek().empty());
    EXPECT_TRUE(log->contains("its folder cannot be used"));
    EXPECT_TRUE(log->contains("не папка"));
    // The wording for a folder with the wrong access must not appear, since the path is no folder
    // at all.
    EXPECT_FALSE(log->contains("private"));
    saveAChange(*history);
    EXPECT_EQ(readFile(path.parent_path(), 1 << 20), "not a folder");
}

// A save that failed was told only to the log, while the history window showed the items as kept.
TEST_F(HistoryFileTest, ASaveThatFailsIsToldWhereTheHistoryIsShown) {
    auto history = open();
    // Goes through a whole delayed save: main passes the delay, the file queue tries the write,
    // and main runs again to take in the outcome. Without that last step the problem would not
    // have arrived yet.
    const auto saveAfterAChange = [&](std::u16string text) {
        history->recordCopy(text, Origin::explicit_, std::nullopt);
        main->advance(1.1);
        files->runUntilIdle();
        main->runUntilIdle();
    };
    saveAfterAChange(u"first");
    EXPECT_EQ(history->saveProblem.peek(), std::nullopt);

    // Long texts live in Texts/: a link in its place is refused.
    const auto elsewhere = folder / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, path.parent_path() / "Texts");
    // One unit above the threshold, the shortest text that gets a file of its own and so runs into
    // the link.
    saveAfterAChange(std::u16string(HistoryFormat::externalTextUnits + 1, u'д'));
    ASSERT_TRUE(history->saveProblem.peek());
    const std::string told = utf8(*history->saveProblem.peek());
    EXPECT_TRUE(told.starts_with("Не удаётся сохранить историю: ")) << told;
    EXPECT_NE(told.find("Texts"), std::string::npos) << told;
    EXPECT_NE(told.find("пропадёт при выходе"), std::string::npos) << told;
    EXPECT_TRUE(log->contains("Failed to save history: ")) << "the log keeps its line";
    // The write was refused and did not go through the link to the folder behind it.
    EXPECT_TRUE(fs::is_empty(elsewhere));

    // Put right, the next save goes through and the warning goes.
    fs::remove(path.parent_path() / "Texts");
    // The long text was kept in memory after the failure, so this save stores it as well: first,
    // long and second make three.
    saveAfterAChange(u"second");
    EXPECT_EQ(history->saveProblem.peek(), std::nullopt);
    EXPECT_EQ(saved()["items"].size(), 3u);
}

TEST_F(HistoryFileTest, AHistoryThatWillNotBeSavedThisRunSaysSoFromTheStart) {
    // A way to make the history unsavable, and the phrase the message must contain to name the
    // cause.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* says;
    };
    const Case cases[] = {
        {"a FIFO in the file's place",
         [&] {
             fs::create_directories(path.parent_path());
             fault::makeFifo(path);
         },
         "не читается"},
        {"a file in the folder's place",
         [&] {
             fs::create_directories(folder);
             std::ofstream(path.parent_path()) << "not a folder";
         },
         "не папка"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        c.prepare();
        auto history = open();
        // Set as soon as the history is opened, before a save has been tried. The user is told
        // before anything new can be lost.
        ASSERT_TRUE(history->saveProblem.peek());
        const std::string told = utf8(*history->saveProblem.peek());
        EXPECT_TRUE(told.starts_with("История не сохраняется: ")) << told;
        EXPECT_NE(told.find(c.says), std::string::npos) << told;
        EXPECT_NE(told.find("перезапустите программу"), std::string::npos) << told;
        saveAChange(*history);
        EXPECT_TRUE(history->saveProblem.peek()) << "it stays while nothing is saved";
    }
}

TEST_F(HistoryFileTest, TemporaryFilesOfAKilledSaveAreRemovedAtLoad) {
    write(document({item(id1, "a", 1)}));
    // The form of name an unfinished save leaves: a dot, the document's name and a random ending.
    // It is gone straight after opening, without the file queue being run.
    std::ofstream(path.parent_path() / ".history.json.q1W2e3") << std::string(1000, 'x');
    auto history = open();
    EXPECT_EQ(history->items.peek().size(), 1u);
    EXPECT_FALSE(fs::exists(path.parent_path() / ".history.json.q1W2e3"));
}

TEST_F(HistoryFileTest, ItemsThisVersionCannotReadAreKeptAndWrittenBackUnchanged) {
    // Each entry is unreadable for a reason of its own: an unknown origin, a missing first date,
    // an id that is no UUID, an unknown kind, an image hash that is really a path, a fractional
    // count, and a bare number. Only the fourth belongs to a collection, which decides what
    // clearing leaves.
    const std::vector<std::string> unreadable = {
        item(id2, "a", 1, R"(,"origin":"sideways")"),
        R"({"id":"00000000-0000-4000-8000-000000000004","text":"a","kind":"text","lastUsedAt":1,"copyCount":1,"origin":"manual"})",
        item("not-a-uuid", "a", 1),
        item(id3, "a", 1, R"(,"kind":"picture","collection":"Work")"),
        item(id3, "", 1, image("../../../../etc/passwd")),
        item(id3, "a", 1, R"(,"copyCount":1.5)"),
        "5",
    };
    std::vector<std::string> all = unreadable;
    all.push_back(item(id1, "readable", 2));
    write(document(all));
    auto history = open();
    ASSERT_EQ(history->items.peek().size(), 1u);
    // Unreadable entries do not make the document a damaged one. The good item is loaded and the
    // file stays where it is.
    EXPECT_TRUE(setAside().empty());
    EXPECT_TRUE(log->contains("Kept 7 history items this version cannot read"));
    history->recordCopy(u"new", Origin::explicit_, std::nullopt);
    history->saveNow();
    const Json json = saved();
    // The new copy and the readable item come first, then the seven others in their old order,
    // which gives nine entries with the kept ones starting at index 2.
    ASSERT_EQ(json["items"].size(), 2 + unreadable.size());
    for (std::size_t i = 0; i < unreadable.size(); ++i) EXPECT_EQ(json["items"][2 + i], Json::parse(unreadable[i]));

    // "Clear history" takes them too, but for those in a collection.
    history->clear();
    history->saveNow();
    ASSERT_EQ(saved()["items"].size(), 1u);
    EXPECT_EQ(saved()["items"][0], Json::parse(unreadable[3]));
}

TEST_F(HistoryFileTest, ItemsFormerlyDroppedAreLoaded) {
    // An image hash in capitals names the same files; a repeated id gets a fresh one.
    write(document(
        {item(id1, "", 3, image("0123456789ABCDEF0123456789ABCDEF")), item(id2, "first", 2), item(id2, "second", 1)}));
    auto history = open();
    ASSERT_EQ(history->items.peek().size(), 3u);
    EXPECT_EQ(history->items.peek()[0].image->hash, storedHash);
    EXPECT_EQ(history->items.peek()[1].id.string(), id2);
    EXPECT_NE(history->items.peek()[2].id.string(), id2);
    EXPECT_EQ(history->items.peek()[2].text, u"second");
    EXPECT_TRUE(log->contains("Gave 1 history items with a repeated id a new one"));
    // The load has to save the new id by itself. Otherwise each start would choose another, and
    // the two lists compared below would differ.
    main->advance(1.1);
    files->runUntilIdle();
    EXPECT_EQ(open()->items.peek(), history->items.peek());
}

TEST_F(HistoryFileTest, DatesAndCountsAreBroughtIntoRange) {
    // The latest moment a stored date may have. Later dates are brought back to it, so an item
    // from the future cannot stay at the top of the list.
    const double now = clock->now().secondsSinceReferenceDate;
    write(
        document({item(id1, "a", 1e308, R"(,"copyCount":18446744073709551615,"pasteCount":-5,"firstCopiedAt":-1e308)"),
                  item(id2, "b", 5, R"(,"copyCount":0,"lastPastedAt":1e20,"collection":"W","collectedAt":-1e20)")}));
    auto history = open();
    ASSERT_EQ(history->items.peek().size(), 2u);
    const ClipboardItem& a = history->items.peek()[0];
    EXPECT_EQ(a.lastUsedAt, Date{now});
    EXPECT_EQ(a.firstCopiedAt, Date{-978307200});
    EXPECT_EQ(a.copyCount, 1'000'000'000);
    EXPECT_EQ(a.pasteCount, 0);
    const ClipboardItem& b = history->items.peek()[1];
    EXPECT_EQ(b.copyCount, 1);
    EXPECT_EQ(b.lastPastedAt, Date{now});
    EXPECT_EQ(b.collectedAt, Date{-978307200});
    EXPECT_TRUE(log->contains("Brought 7 dates or counts"));
    // The stored count of 0 was raised to 1 on load, so another copy makes it 2.
    history->recordCopy(u"b", Origin::explicit_, std::nullopt);
    EXPECT_EQ(history->items.peek()[0].copyCount, 2);
}

TEST_F(HistoryFileTest, SetAsideFilesFollowRetentionAndClear) {
    // Set-aside files carry their time in the name, in whole Unix seconds. These are all created
    // at the same real moment, so their ages can only come from the names.
    const auto stamp = [&](double daysAgo) {
        return static_cast<std::int64_t>(clock->now().unixSeconds() - daysAgo * 86400);
    };
    write(document({item(id1, "a", clock->now().secondsSinceReferenceDate)}));
    const auto old = path.parent_path() / fmt::format("history.json.corrupt-{}", stamp(10));
    // The same form with a number after the time, which must be understood as well, or such files
    // would never expire.
    const auto older = path.parent_path() / fmt::format("history.json.corrupt-{}-2", stamp(20));
    const auto recent = path.parent_path() / fmt::format("history.json.corrupt-{}", stamp(1));
    for (const auto& file : {old, older, recent}) std::ofstream(file) << "x";
    auto history = open();
    // Five days lie between the file that is one day old and those of ten and twenty. Clearing
    // then removes the recent one too, whatever its age.
    history->setRetention(5 * 86400.0);
    files->runUntilIdle();
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(older));
    EXPECT_TRUE(fs::exists(recent));
    EXPECT_EQ(history->items.peek().size(), 1u);
    history->clear();
    files->runUntilIdle();
    EXPECT_TRUE(setAside().empty());
}

TEST_F(HistoryFileTest, LongTextsLiveInFilesOfTheirOwn) {
    std::u16string text;
    while (text.size() < 20000) text += u"длинный текст 😀 ";
    auto history = open();
    history->recordCopy(text, Origin::explicit_, std::nullopt);
    history->recordCopy(u"short", Origin::explicit_, std::nullopt);
    history->saveNow();
    const Json json = saved();
    const Json& stored = json["items"][1];
    // A reader that knows nothing of the text file still finds a text.
    ASSERT_TRUE(stored["text"].is_string());
    // The document keeps the first 1000 units. The phrase is 17 units long and 1000 is 58 times 17
    // plus 14, so the cut falls just before an emoji and does not split its surrogate pair.
    EXPECT_EQ(utf16(stored["text"].get<std::string>()), text.substr(0, 1000));
    // The document names the file without its extension.
    const fs::path file = path.parent_path() / "Texts" / (stored["textFile"].get<std::string>() + ".txt");
    EXPECT_EQ(readFile(file, 1 << 20), utf8(text));
    struct stat info {};
    ::stat(file.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(json["items"][0]["text"], "short");
    EXPECT_FALSE(json["items"][0].contains("textFile"));

    auto reloaded = open();
    EXPECT_EQ(reloaded->items.peek(), history->items.peek());
    // A changed text gets a file of its own; the old one goes once no item names it.
    const UUID id = reloaded->items.peek()[1].id;
    // The file is named after its content, so even one added character leads to a new name. The
    // old file may go only after the document naming the new one has been saved.
    reloaded->updateText(id, text + u"!");
    reloaded->saveNow();
    main->runUntilIdle();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(open()->item(id)->text, text + u"!");
    reloaded->deleteItems({id});
    reloaded->saveNow();
    // The item was the last one to name a text file, so its removal leaves the folder empty.
    EXPECT_TRUE(fs::is_empty(path.parent_path() / "Texts"));
}

// A long text kept in its own file is read neither by the load nor by a save, only when something needs it. A
// repeat copy finds its item, in another normal form too, reading no other long text unless it begins alike.
TEST_F(HistoryFileTest, LongTextsStayInTheirFilesUntilNeeded) {
    // Texts of about 20000 units. The filler holds letters that split into a base and a mark in
    // the decomposed form, so a decomposed copy really differs in length and content.
    const auto longText = [](std::u16string_view start, std::u16string_view end) {
        std::u16string text(start);
        while (text.size() < 20000) text += u"длинный текст с ё и é ";
        return text + std::u16string(end);
    };
    // The last two share their beginning and differ only in the final character, so the beginning
    // kept in the document cannot tell them apart.
    const std::u16string texts[] = {longText(u"а", u""), longText(u"б", u""), longText(u"в", u"1"),
                                    longText(u"в", u"2")};
    {
        auto history = open();
        for (const auto& text : texts) history->recordCopy(text, Origin::explicit_, std::nullopt);
        history->saveNow();
    }
    auto history = open();
    files->runUntilIdle();
    // Reports the unread texts by their first letter, looking only at the beginning, which does
    // not cause a read. Two of the four texts start alike, so three letters stand for four items.
    const auto unread = [&] {
        std::set<std::u16string> beginnings;
        for (const auto& entry : history->items.peek())
            if (!entry.text.isRead()) beginnings.insert(std::u16string(entry.text.beginning().substr(0, 1)));
        return beginnings;
    };
    EXPECT_EQ(unread(), (std::set<std::u16string>{u"а", u"б", u"в"}));
    history->recordCopy(u"short", Origin::explicit_, std::nullopt);
    history->saveNow();
    // The beginning word forms take is read alone, cut inside a character's bytes too.
    const auto& last = history->items.peek().back();
    // The lengths lie below and above the 1000 units kept in the document. The odd pair 5001 and
    // 5002 moves the cut by one character, and 30000 exceeds the text's 20021 units, where the
    // whole text is returned. Afterwards the text still counts as unread.
    for (const std::size_t units : {1u, 999u, 5001u, 5002u, 30000u})
        EXPECT_EQ(last.text.head(units), texts[0].substr(0, units)) << units;
    EXPECT_EQ(unread(), (std::set<std::u16string>{u"а", u"б", u"в"}));

    // The copy is decomposed and the stored text is not, so the comparison has to bring them to
    // one form. Only the candidate with the same beginning is read, and the item keeps its stored
    // spelling.
    const auto repeat = history->recordCopy(nfd(texts[1]), Origin::explicit_, std::nullopt);
    ASSERT_TRUE(repeat);
    EXPECT_EQ(repeat->item.copyCount, 2);
    EXPECT_EQ(repeat->item.text, texts[1]);
    EXPECT_EQ(unread(), (std::set<std::u16string>{u"а", u"в"}));
    // Texts that begin alike are told apart by reading them.
    EXPECT_EQ(history->recordCopy(texts[2], Origin::explicit_, std::nullopt)->item.copyCount, 2);
    EXPECT_EQ(history->items.peek().size(), 5u);
    EXPECT_EQ(history->recordCopy(texts[3], Origin::explicit_, std::nullopt)->item.copyCount, 2);
    EXPECT_EQ(unread(), (std::set<std::u16string>{u"а"}));
    EXPECT_EQ(history->items.peek().size(), 5u);
    history->saveNow();
    auto reloaded = open();
    EXPECT_EQ(reloaded->items.peek(), history->items.peek());
}

// A copy of an item held elsewhere (a list on screen, a paste on its way) still reads whole after the item is
// deleted and a save has removed its file; a file gone some other way leaves the beginning, and says so.
TEST_F(HistoryFileTest, AHeldLongTextOutlivesItsFile) {
    std::u16string first(30000, u'a'), second(30000, u'b');
    {
        auto history = open();
        history->recordCopy(first, Origin::explicit_, std::nullopt);
        history->recordCopy(second, Origin::explicit_, std::nullopt);
        history->saveNow();
    }
    auto history = open();
    files->runUntilIdle();
    ASSERT_EQ(history->items.peek().size(), 2u);
    // A copy of the item, not a reference, as the list entry is about to go. The check after it
    // makes sure the text is still only in the file; otherwise the rest would prove nothing.
    const ClipboardItem held = history->items.peek()[1];
    ASSERT_FALSE(held.text.isRead());
    const fs::path file = *held.text.file();
    history->deleteItems({held.id});
    // The save removes the file because no item names it any more. The text therefore has to be
    // secured for the held copy before the file goes.
    history->saveNow();
    files->runUntilIdle();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(held.text, first);

    const ClipboardItem other = history->items.peek()[0];
    ASSERT_FALSE(other.text.isRead());
    // Removed without the history knowing, so there was no chance to read it first. The comparison
    // below causes the read, and the log line is written only then.
    fs::remove(*other.text.file());
    EXPECT_EQ(other.text, second.substr(0, 1000));
    EXPECT_TRUE(log->contains("Failed to read a history text, keeping its first 1000 characters"));
}

// A long text whose file is there but cannot be read when it is needed keeps its beginning for this run and goes
// on naming the file, whole as it may be, instead of being saved as its beginning and the file removed.
TEST_F(HistoryFileTest, ALongTextThatCannotBeReadKeepsItsFile) {
    const std::u16string text(30000, u'a');
    {
        auto history = open();
        history->recordCopy(text, Origin::explicit_, std::nullopt);
        history->saveNow();
    }
    auto history = open();
    files->runUntilIdle();
    ASSERT_EQ(history->items.peek().size(), 1u);
    const ClipboardItem item = history->items.peek()[0];
    ASSERT_FALSE(item.text.isRead());
    // The path is taken while the text is unread, since the file is about to be moved away and a
    // link put in its place.
    const fs::path file = *item.text.file(), elsewhere = folder / "moved.txt";
    fs::rename(file, elsewhere);
    fs::create_symlink(elsewhere, file);  // a link is never followed: as unreadable as a read error
    EXPECT_EQ(item.text, text.substr(0, 1000));
    EXPECT_TRUE(log->contains("Failed to read a history text, keeping its first 1000 characters"));
    // Saves while the text is known only by its beginning. The entry must go on naming the file,
    // or the clean-up would take the only full copy for an orphan.
    saveAChange(*history);
    EXPECT_EQ(saved()["items"][1]["textFile"], file.stem().string());
    // Removes the link, not the file behind it, which is then moved back to its old name.
    fs::remove(file);
    fs::rename(elsewhere, file);
    auto reloaded = open();
    files->runUntilIdle();
    ASSERT_EQ(reloaded->items.peek().size(), 2u);
    EXPECT_EQ(reloaded->items.peek()[1].text, text);
}

// A text file cut short or replaced by another text is not taken for the item's text, and the log says so: a
// long one leaves its beginning, a short one keeps its item aside, written back unchanged. Neither file is
// given up, as a file that could not be read may still hold the whole text.
TEST_F(HistoryFileTest, ATextFileThatNoLongerHoldsItsTextIsNotTakenForIt) {
    const std::u16string longText(30000, u'a'), shortText(10000, u'b');
    {
        auto history = open();
        history->recordCopy(longText, Origin::explicit_, std::nullopt);
        history->recordCopy(shortText, Origin::explicit_, std::nullopt);
        history->saveNow();
    }
    // The texts are plain ASCII, so size in bytes equals length, and the map sorted by size has
    // the short file first and the long one last.
    const auto textFiles = [&] {
        std::map<std::uintmax_t, fs::path> bySize;
        for (const auto& entry : fs::directory_iterator(path.parent_path() / "Texts"))
            bySize[entry.file_size()] = entry.path();
        return bySize;
    };
    ASSERT_EQ(textFiles().size(), 2u);
    const fs::path longFile = textFiles().rbegin()->second, shortFile = textFiles().begin()->second;
    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "cut short" : "replaced");
        log = std::make_shared<CapturingLogSink>();
        setLogSink(log);
        // In the second round both files get back their original length with different content, so
        // a check of the length alone would accept them.
        fs::resize_file(longFile, cut ? 26000 : 0);  // still too long to be read at the load
        if (!cut) std::ofstream(longFile) << std::string(30000, 'z');
        fs::resize_file(shortFile, cut ? 5000 : 0);
        if (!cut) std::ofstream(shortFile) << std::string(10000, 'y');
        auto history = open();
        files->runUntilIdle();
        const auto& items = history->items.peek();
        // The short text is read during the load and fails there, so its item is set apart and not
        // listed. The long one is not read yet and stays in the list.
        ASSERT_EQ(items.size(), cut ? 1u : 2u);  // and the copy the first round made
        // This comparison is what reads the long file. It has to come before the log check that
        // follows it.
        EXPECT_EQ(items.back().text, longText.substr(0, 1000));
        EXPECT_TRUE(log->contains("keeping its first 1000 characters: the file does not hold the text written to it"));
        EXPECT_TRUE(log->contains("its text file cannot be read: it does not hold the text written to it"));
        saveAChange(*history);
        const Json stored = saved()["items"];
        // The new copy, the long item and the entry kept for the short one. In the second round
        // the same text is copied again and only raises a count, so the number remains three.
        EXPECT_EQ(stored.size(), 3u);
        // Both files stay named, so the next start removes neither.
        std::set<std::string> named;
        for (const auto& entry : stored)
            if (entry.contains("textFile")) named.insert(entry["textFile"].get<std::string>());
        EXPECT_EQ(named, (std::set<std::string>{longFile.stem().string(), shortFile.stem().string()}));
        open();
        files->runUntilIdle();
        EXPECT_TRUE(fs::exists(longFile));
        EXPECT_TRUE(fs::exists(shortFile));
    }
}

TEST_F(HistoryFileTest, AnItemWhoseTextFileIsGoneIsKeptAsItStands) {
    // Names a text file that does not exist. The entry still holds the beginning of its text,
    // which is not passed off as the whole.
    const std::string lost = item(id2, "prefix", 1, R"(,"textFile":"ffffffffffffffffffffffffffffffff")");
    write(document({item(id1, "a", 2), lost}));
    fs::create_directories(path.parent_path() / "Texts");
    std::ofstream(path.parent_path() / "Texts" / (storedHash + ".txt")) << "orphan";
    auto history = open();
    files->runUntilIdle();
    EXPECT_EQ(history->items.peek().size(), 1u);
    // No item names this file, so the clean-up removes it, while the entry with the missing file
    // is written back with its name intact.
    EXPECT_FALSE(fs::exists(path.parent_path() / "Texts" / (storedHash + ".txt")));
    history->saveNow();
    EXPECT_EQ(saved()["items"][1], Json::parse(lost));
}

TEST_F(HistoryFileTest, LoadRemovesOrphanImagesOnly) {
    const auto images = path.parent_path() / "Images";
    fs::create_directories(images);
    const std::string orphan = "ffffffffffffffffffffffffffffffff";
    // The set mixes files of an image in use, the three forms belonging to an image that no item
    // names, and two names that are not of the expected form. The capital extension counts as
    // foreign, so that file stays although its hash is unused.
    for (const auto& name : {storedHash + ".png", storedHash + "-thumb.png", orphan + ".png", orphan + "-thumb.png",
                             orphan + "-preview.png", orphan + ".PNG", std::string("notes.txt")})
        std::ofstream(images / name) << "x";
    write(document(
        {item(id1, "", 1,
              fmt::format(R"(,"kind":"image","image":{{"hash":"{}","pixelWidth":1,"pixelHeight":1,"byteCount":1}})",
                          storedHash))}));
    open();
    files->runUntilIdle();
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(images)) left.insert(entry.path().filename().string());
    EXPECT_EQ(left,
              (std::set<std::string>{storedHash + ".png", storedHash + "-thumb.png", orphan + ".PNG", "notes.txt"}));
}

// A process killed while it wrote an image or a long text leaves the temporary file of that write behind.
TEST_F(HistoryFileTest, LoadRemovesTheTemporariesOfInterruptedImageAndTextWrites) {
    const auto images = path.parent_path() / "Images";
    const auto texts = path.parent_path() / "Texts";
    fs::create_directories(images);
    fs::create_directories(texts);
    const std::string orphan = "ffffffffffffffffffffffffffffffff";
    // Each file is paired with whether it should survive. A temporary is a dot, the final name,
    // another dot and six characters; the ending "Ab12" is too short and stays. One whose hash is
    // still in use goes too, because the finished file beside it is the one that counts.
    const std::vector<std::pair<fs::path, bool>> planted{
        {images / (storedHash + ".png"), true},
        {images / ("." + storedHash + ".png.Ab12Cd"), false},
        {images / ("." + orphan + "-thumb.png.x9Y8z7"), false},
        {images / ("." + orphan + "-preview.png.QwErTy"), false},
        {images / (".notes.png.Ab12Cd"), true},  // not a name of ours
        {images / ("." + orphan + ".png.Ab12"), true},
        {texts / (storedHash + ".txt"), true},
        {texts / ("." + orphan + ".txt.k3L4m5"), false},
        {texts / (".notes.txt.k3L4m5"), true},
    };
    for (const auto& [file, kept] : planted) std::ofstream(file) << "x";
    write(document(
        {item(id1, "", 1,
              fmt::format(R"(,"kind":"image","image":{{"hash":"{}","pixelWidth":1,"pixelHeight":1,"byteCount":1}})",
                          storedHash)),
         item(id2, "prefix", 2, fmt::format(R"(,"textFile":"{}")", storedHash))}));
    open();
    files->runUntilIdle();
    for (const auto& [file, kept] : planted) EXPECT_EQ(fs::exists(file), kept) << file.filename();
}

TEST_F(HistoryFileTest, CollectionItemsWritePinnedKeys) {
    auto history = open();
    const auto item = history->createItem(u"text", std::nullopt, u"Work");
    history->setIcon("star", u"Work");
    history->saveNow();
    const Json json = saved();
    EXPECT_EQ(json["items"][0]["isPinned"], true);
    // Pinning is how older readers see a collection, so the collecting date is written under both
    // keys.
    EXPECT_EQ(json["items"][0]["pinnedAt"], json["items"][0]["collectedAt"]);
    EXPECT_EQ(json["collectionIcons"], Json({{"Work", "star"}}));
    auto reloaded = open();
    EXPECT_EQ(reloaded->items.peek(), history->items.peek());
    EXPECT_EQ(reloaded->collectionIcons.peek(), history->collectionIcons.peek());
}

TEST_F(HistoryFileTest, TextsSurviveTheWriterWhateverTheyHold) {
    // Holds what JSON has to escape (quotes, a backslash, control characters) along with
    // characters outside ASCII and outside the basic plane.
    const std::u16string tricky = u"\"quoted\" back\\slash\n\ttab\u0001 ё 😀 \u2028";
    auto history = open();
    history->recordCopy(tricky, Origin::explicit_, std::nullopt);
    // Half of a surrogate pair has no UTF-8 form. It is saved as U+FFFD, and the rest of the text
    // comes back as it was.
    history->recordCopy(std::u16string(u"lone ") + char16_t(0xD800) + u" surrogate", Origin::explicit_, std::nullopt);
    // A collection name serves as an object key in the icon table, so a quote in it tests the
    // escaping of keys as well as of values.
    history->addCollection(u"Кавычки \"", "star");
    history->saveNow();
    auto reloaded = open();
    ASSERT_EQ(reloaded->items.peek().size(), 2u);
    EXPECT_EQ(reloaded->items.peek()[1].text, tricky);
    EXPECT_EQ(reloaded->items.peek()[0].text, u"lone \uFFFD surrogate");
    EXPECT_EQ(reloaded->collectionIcons.peek().at(u"Кавычки \""), "star");
}

}  // namespace
}  // namespace tekstush
