/*
 * Exercises the clipboard history: recording and merging copies, limits and retention, undo,
 * payloads for pasting, collections, editing and the versions that search relies on. Items are
 * listed with the most recently used on top, and most checks read that order. A fake clock and two
 * hand-driven queues replace time and background work, so a delayed save or a file deletion
 * happens only when a test advances main or runs files. Tests about saving or image files open a
 * history on a temporary path, the others keep it in memory.
 */
#include "Core/Clipboard/ClipboardHistory.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

namespace tekstush {
namespace {

namespace fs = std::filesystem;
using Origin = ClipboardItem::Origin;

constexpr double day = 86400;
// Made-up hashes: images are merged by them and their files are named after them, and no test
// computes them from image bytes.
const std::string hashA = "0123456789abcdef0123456789abcdef";
const std::string hashB = "fedcba9876543210fedcba9876543210";

class ClipboardHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A random name keeps tests that run side by side out of each other's files. The folder is
        // only named here, so a test that writes into it directly has to create it first.
        folder = fs::temp_directory_path() / ("tekstush-history-" + UUID::random().string());
        path = folder / "Tekstush" / "history.json";
        setLogSink(log);
    }
    void TearDown() override {
        // The sink is shared by the whole process, so the usual one is put back for later tests.
        // Removing the folder is no error when a test in memory never created it.
        setLogSink(std::make_shared<StderrLogSink>());
        fs::remove_all(folder);
    }

    // Histories opened in one test share the clock and the queues, and two stored ones also share
    // the path, so the second loads what the first has saved. Without a path there is no folder
    // for images either.
    std::shared_ptr<ClipboardHistory> open(bool stored = true) {
        return ClipboardHistory::create(
            {stored ? std::optional(path) : std::nullopt, std::nullopt, main, files, clock});
    }
    std::shared_ptr<ClipboardHistory> memoryHistory() { return open(false); }
    void write(std::string_view bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << bytes;
    }
    Json saved() const { return parseJson(readFile(path, 64 << 20).value_or("")).value_or(Json()); }
    // Lists the texts from top to bottom. Images have an empty text and would appear as empty
    // strings.
    std::vector<std::u16string> texts(const ClipboardHistory& history) const {
        std::vector<std::u16string> result;
        for (const auto& item : history.items.peek()) result.push_back(item.text);
        return result;
    }
    // Moves the clock on by a second after the copy, so successive items have distinct times of
    // use. A test that compares such a time with clock->now() must call recordCopy itself. A
    // refused copy is reported as a failure and gives an empty ID instead of reading an empty
    // optional.
    UUID record(ClipboardHistory& history, std::u16string_view text, Origin origin = Origin::systemCopy) {
        auto copy = history.recordCopy(text, origin, std::nullopt);
        EXPECT_TRUE(copy);
        clock->advance(1);
        return copy ? copy->item.id : UUID{};
    }

    fs::path folder, path;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(Date{760000000});
    // Must stay declared after clock: members are initialised in order of declaration, and this
    // one takes the raw pointer from it.
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>(clock.get());
    std::shared_ptr<ManualQueue> files = std::make_shared<ManualQueue>();
    std::shared_ptr<CapturingLogSink> log = std::make_shared<CapturingLogSink>();
};

// MARK: Recording

TEST_F(ClipboardHistoryTest, RepeatsMergeIntoOneItemAndRememberThePreviousState) {
    auto history = memoryHistory();
    record(*history, u"first");
    record(*history, u"second");
    // Called directly and not through record(), so the clock still stands at the moment of the
    // copy when lastUsedAt is checked below.
    const auto copy = history->recordCopy(u"first", Origin::selection, std::nullopt);
    ASSERT_TRUE(copy && copy->previous);
    // The previous state is taken before the merge: "first" lay at index 1 under "second", with a
    // count of 1 and its old origin, while the returned item already has 2 and the new origin.
    // undo() works from this.
    EXPECT_EQ(copy->previous->index, 1u);
    EXPECT_EQ(copy->previous->item.copyCount, 1);
    EXPECT_EQ(copy->previous->item.origin, Origin::systemCopy);
    EXPECT_EQ(copy->item.copyCount, 2);
    EXPECT_EQ(copy->item.origin, Origin::selection);
    EXPECT_EQ(texts(*history), (std::vector<std::u16string>{u"first", u"second"}));
    EXPECT_EQ(history->items.peek()[0].lastUsedAt, clock->now());
}

TEST_F(ClipboardHistoryTest, TextsMatchByCanonicalEquivalenceButNotAcrossWhiteSpace) {
    auto history = memoryHistory();
    // The same word with a composed letter and with a combining accent. The second copy only
    // raises the count, whereas spaces around the text, further down, make another item.
    record(*history, u"caf\u00E9");
    record(*history, u"cafe\u0301");
    EXPECT_EQ(history->items.peek().size(), 1u);
    EXPECT_EQ(history->items.peek()[0].copyCount, 2);
    EXPECT_EQ(history->items.peek()[0].text, u"caf\u00E9");  // kept as first stored
    record(*history, u" caf\u00E9 ");
    EXPECT_EQ(history->items.peek().size(), 2u);
    EXPECT_EQ(history->items.peek()[0].text, u" caf\u00E9 ");
}

TEST_F(ClipboardHistoryTest, StorableTextsAreBoundedByUtf8BytesAndNotBlank) {
    auto history = memoryHistory();
    // The limit is inclusive: 1,048,576 ASCII letters are just accepted and one more is refused
    // and logged. The Cyrillic text has only 524,289 units but takes 1,048,578 bytes, so it is
    // refused too.
    EXPECT_TRUE(history->recordCopy(std::u16string(1'048'576, u'a'), Origin::explicit_, std::nullopt));
    EXPECT_FALSE(log->contains("too large"));
    EXPECT_FALSE(history->recordCopy(std::u16string(1'048'577, u'a'), Origin::explicit_, std::nullopt));
    EXPECT_TRUE(log->contains("Skipping 1048577 bytes: too large for history"));
    // Two bytes a letter: the limit counts UTF-8, not UTF-16 units.
    EXPECT_FALSE(history->recordCopy(std::u16string(524'289, u'ж'), Origin::explicit_, std::nullopt));
    // A blank text is refused without a log entry. The no-break space and the line separator count
    // as blank here.
    const auto before = log->entries().size();
    EXPECT_FALSE(history->recordCopy(u" \n\t\u00A0\u2028", Origin::explicit_, std::nullopt));
    EXPECT_EQ(log->entries().size(), before);
    EXPECT_EQ(history->items.peek().size(), 1u);
}

TEST_F(ClipboardHistoryTest, RepeatOfACollectionItemStaysInItsCollection) {
    auto history = memoryHistory();
    ASSERT_TRUE(history->createItem(u"kept", std::nullopt, u"Work"));
    record(*history, u"other");
    record(*history, u"kept");
    ASSERT_EQ(history->items.peek().size(), 2u);
    EXPECT_EQ(history->items.peek()[0].collection, u"Work");
    // Only items outside collections are counted, so "kept" is left out although the repeat has
    // just moved it to the top.
    EXPECT_EQ(history->historyCount(), 1);
}

TEST_F(ClipboardHistoryTest, RepeatsKeepKindsAndOriginsAsTheRulesSay) {
    auto history = memoryHistory();
    const ClipboardSource editor{"jetbrains-idea", u"IDEA"};
    const ClipboardSource noBundle{std::nullopt, u"Somewhere"};
    // The kind depends on the source as well as on the text: "foo_bar" is plain text from an
    // unknown source and becomes code once it is copied from the editor. The address below stays a
    // link even from there.
    record(*history, u"foo_bar");
    ASSERT_EQ(history->items.peek()[0].kind, ClipContentKind::text);
    history->recordCopy(u"foo_bar", Origin::systemCopy, editor);
    EXPECT_EQ(history->items.peek()[0].kind, ClipContentKind::code);
    EXPECT_EQ(history->items.peek()[0].sourceBundleID, "jetbrains-idea");

    history->recordCopy(u"https://example.com", Origin::systemCopy, std::nullopt);
    history->recordCopy(u"https://example.com", Origin::systemCopy, editor);
    EXPECT_EQ(history->items.peek()[0].kind, ClipContentKind::link);

    // An item made by hand keeps its manual origin when the same text is copied later. The source
    // is still taken over from the copy, here a name without a bundle ID.
    history->createItem(u"by hand", std::nullopt, std::nullopt);
    history->recordCopy(u"by hand", Origin::selection, noBundle);
    EXPECT_EQ(history->items.peek()[0].origin, Origin::manual);
    EXPECT_EQ(history->items.peek()[0].sourceBundleID, std::nullopt);
    EXPECT_EQ(history->items.peek()[0].sourceAppName, u"Somewhere");
    // A copy with no known source leaves the recorded application in place and does not clear it.
    history->recordCopy(u"by hand", Origin::selection, std::nullopt);
    EXPECT_EQ(history->items.peek()[0].sourceAppName, u"Somewhere");
}

TEST_F(ClipboardHistoryTest, ImagesAndFileListsMergeByHashAndPaths) {
    auto history = memoryHistory();
    const ClipImage image{hashA, 10, 20, 300, "PNG"};
    const auto first = history->recordImage(image, Origin::systemCopy, std::nullopt);
    const auto second = history->recordImage(image, Origin::systemCopy, std::nullopt);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->id, second->id);
    EXPECT_EQ(second->kind, ClipContentKind::image);
    EXPECT_EQ(second->text, u"");

    // A list without a single file URL records nothing. In a mixed list the other addresses are
    // skipped and the rest kept.
    EXPECT_FALSE(history->recordFiles({"https://example.com/a"}, Origin::systemCopy, std::nullopt));
    // The local name hides the fixture's queue for the rest of the test. Escapes are decoded, so
    // %20 becomes a space in the path, and the text is the paths joined by line breaks.
    const auto files =
        history->recordFiles({"file:///tmp/a%20b.txt", "https://x", "file:///tmp/c"}, Origin::systemCopy, std::nullopt);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->filePaths, (std::vector<std::u16string>{u"/tmp/a b.txt", u"/tmp/c"}));
    EXPECT_EQ(files->text, u"/tmp/a b.txt\n/tmp/c");
    EXPECT_EQ(files->kind, ClipContentKind::file);
    history->recordFiles({"file:///tmp/c", "file:///tmp/a%20b.txt"}, Origin::systemCopy, std::nullopt);
    EXPECT_EQ(history->items.peek().size(), 3u);  // another order is another list
    history->recordFiles({"file:///tmp/a%20b.txt", "file:///tmp/c"}, Origin::systemCopy, std::nullopt);
    EXPECT_EQ(history->items.peek().size(), 3u);
    // The list with "a b.txt" first was recorded twice and is on top again. With its reversed twin
    // and the image that makes the 3 items.
    EXPECT_EQ(history->items.peek()[0].copyCount, 2);
}

// MARK: Bounds

TEST_F(ClipboardHistoryTest, LimitTrimsOnlyItemsOutsideCollections) {
    auto history = memoryHistory();
    // Recorded backwards, so that the list reads a, b, c, d, e from the top.
    for (auto text : {u"e", u"d", u"c", u"b", u"a"}) record(*history, text);
    history->setCollection(u"Keep", {history->items.peek()[2].id});  // "c"
    // "c" is in a collection and takes no place under the limit: a, b and d fill the three places
    // and only e goes, leaving four items.
    history->setLimit(3);
    EXPECT_EQ(texts(*history), (std::vector<std::u16string>{u"a", u"b", u"c", u"d"}));
    history->setLimit(3);
    history->setLimit(0);
    EXPECT_EQ(texts(*history), (std::vector<std::u16string>{u"c"}));
    // A new copy under a limit of 0 goes at once.
    const auto copy = history->recordCopy(u"gone", Origin::systemCopy, std::nullopt);
    // The caller still gets the copy, although the item was trimmed before recordCopy returned.
    ASSERT_TRUE(copy);
    EXPECT_EQ(texts(*history), (std::vector<std::u16string>{u"c"}));
}

TEST_F(ClipboardHistoryTest, RetentionCountsThePasteAndSparesCollections) {
    auto history = memoryHistory();
    const UUID pasted = record(*history, u"pasted yesterday");
    const UUID old = record(*history, u"old");
    const UUID kept = record(*history, u"in a collection");
    history->setCollection(u"Keep", {kept});
    // Time runs 30 days, then the paste, then one day more. When the retention of 30 days is set,
    // "old" is 31 days old and goes at once, "pasted yesterday" was last used a day ago and stays,
    // and the collection protects the third.
    clock->advance(30 * day);
    history->markPasted({pasted});
    clock->advance(day);
    const UUID fresh = record(*history, u"fresh");
    history->setRetention(30 * day);
    EXPECT_TRUE(history->item(pasted));
    EXPECT_FALSE(history->item(old));
    EXPECT_TRUE(history->item(kept));
    EXPECT_TRUE(history->item(fresh));
    // No retention means no expiry, so even a year later pruning leaves the three survivors alone.
    history->setRetention(std::nullopt);
    clock->advance(365 * day);
    history->pruneExpired();
    EXPECT_EQ(history->items.peek().size(), 3u);
}

TEST_F(ClipboardHistoryTest, MarkPastedCountsEachIdAndMovesNothing) {
    auto history = memoryHistory();
    const UUID a = record(*history, u"a");
    const UUID b = record(*history, u"b");
    // An ID given twice counts as two pastes, and an unknown one is skipped.
    history->markPasted({a, a, UUID::random()});
    EXPECT_EQ(texts(*history), (std::vector<std::u16string>{u"b", u"a"}));
    EXPECT_EQ(history->item(a)->pasteCount, 2);
    EXPECT_EQ(history->item(a)->lastPastedAt, clock->now());
    // An item not yet pasted has no count at all, as distinct from zero.
    EXPECT_EQ(history->item(b)->pasteCount, std::nullopt);
    history->touch(a);
    EXPECT_EQ(texts(*history), (std::vector<std::u16string>{u"a", u"b"}));
}

// MARK: Undo

TEST_F(ClipboardHistoryTest, UndoRemovesANewItemAndRestoresADisplacedOne) {
    auto history = memoryHistory();
    record(*history, u"a");
    record(*history, u"b");
    record(*history, u"c");
    const ClipboardSource source{"org.example.editor", u"Editor"};
    // Before this the list is c, b, a, so the repeat lifts "a" from index 2 to the top.
    const auto repeat = history->recordCopy(u"a", Origin::selection, source);
    ASSERT_TRUE(repeat);
    // A change made between the copy and its undo. Undo takes back what the copy altered, namely
    // place, count, origin, source and time, but leaves the title.
    history->rename(repeat->item.id, u"titled meanwhile");
    EXPECT_TRUE(history->undo(*repeat));
    EXPECT_EQ(texts(*history), (std::vector<std::u16string>{u"c", u"b", u"a"}));
    // A reference into the list: finish with it before the next recordCopy, which changes the
    // list.
    const auto& restored = history->items.peek()[2];
    EXPECT_EQ(restored.copyCount, 1);
    EXPECT_EQ(restored.origin, Origin::systemCopy);
    EXPECT_EQ(restored.sourceAppName, std::nullopt);
    EXPECT_EQ(restored.lastUsedAt, repeat->previous->item.lastUsedAt);
    EXPECT_EQ(restored.title, u"titled meanwhile");

    const auto fresh = history->recordCopy(u"new", Origin::selection, std::nullopt);
    record(*history, u"later");
    // Undo is refused while another item is on top. Once touch() brings the item back up it works,
    // and since this copy had no previous state, the item is removed altogether.
    EXPECT_FALSE(history->undo(*fresh));
    history->touch(fresh->item.id);
    EXPECT_TRUE(history->undo(*fresh));
    EXPECT_FALSE(history->item(fresh->item.id));
}

TEST_F(ClipboardHistoryTest, UndoPutsTheItemAtTheEndWhenItsIndexIsGone) {
    auto history = memoryHistory();
    record(*history, u"a");
    record(*history, u"b");
    record(*history, u"c");
    const auto repeat = history->recordCopy(u"a", Origin::selection, std::nullopt);
    // The repeat left the order a, c, b. With the other two gone, the remembered index 2 lies past
    // the end of the list, and "a" goes last.
    history->deleteItems({history->items.peek()[1].id, history->items.peek()[2].id});
    EXPECT_TRUE(history->undo(*repeat));
    EXPECT_EQ(texts(*history), (std::vector<std::u16string>{u"a"}));
}

// MARK: Payloads and removal

TEST_F(ClipboardHistoryTest, PayloadsFollowTheItemKind) {
    // Stored, because an image payload needs a folder to point into. The history in memory further
    // down gives none for the same item.
    auto history = open();
    const auto text = history->recordCopy(u" text ", Origin::systemCopy, std::nullopt);
    EXPECT_EQ(history->payload(text->item), ClipboardPayload{ClipboardPayload::Text{u" text "}});
    const auto image = history->recordImage(ClipImage{hashA, 10, 20, 300, "PNG"}, Origin::systemCopy, std::nullopt);
    const auto payload = history->payload(*image);
    ASSERT_TRUE(payload);
    const auto& picture = std::get<ClipboardPayload::Image>(payload->value);
    // 10 by 20 pixels. The file URL is built from the hash alone, and no such file exists on disk
    // in this test.
    EXPECT_EQ(picture.pixelCount, 200);
    EXPECT_TRUE(picture.fileURL.ends_with("/Tekstush/Images/" + hashA + ".png"));
    EXPECT_FALSE(memoryHistory()->payload(*image));

    fs::create_directories(folder);
    std::ofstream(folder / "kept") << "x";
    const auto kept = fileURL(utf16((folder / "kept").string()));
    const auto gone = fileURL(utf16((folder / "gone").string()));
    const auto files = history->recordFiles({gone, kept}, Origin::systemCopy, std::nullopt);
    // Paths are checked when the payload is asked for, not when the list is recorded: the missing
    // file is left out, and once the other is deleted as well there is no payload.
    EXPECT_EQ(history->payload(*files), ClipboardPayload{ClipboardPayload::Files{{kept}}});
    fs::remove(folder / "kept");
    EXPECT_FALSE(history->payload(*files));
}

TEST_F(ClipboardHistoryTest, RemovingAnImageItemDeletesItsFilesUnlessRecordedAgain) {
    auto history = open();
    const auto& store = *history->imageStore();
    // Writing through a stream does not create folders, so without this the files would silently
    // not appear.
    fs::create_directories(store.directory());
    const auto touchFiles = [&](const std::string& hash) {
        for (const auto& file : {store.mainFile(hash), store.thumbnailFile(hash), store.previewFile(hash)})
            std::ofstream(file) << "png";
    };
    touchFiles(hashA);
    touchFiles(hashB);
    // Drained before the real test starts. A start-up job still waiting would spoil the pending
    // counts below, and would also run in the middle of the test.
    files->runUntilIdle();  // the start-up orphan removal had nothing to keep
    // Written a second time, as the files made before the start-up job belonged to no item and
    // were orphans to it.
    touchFiles(hashA);
    touchFiles(hashB);
    const ClipImage a{hashA, 10, 10, 3, "PNG"};
    const ClipImage b{hashB, 10, 10, 3, "PNG"};
    const auto itemA = history->recordImage(a, Origin::systemCopy, std::nullopt);
    const auto itemB = history->recordImage(b, Origin::systemCopy, std::nullopt);
    record(*history, u"text");
    history->deleteItems({itemA->id, itemB->id});
    // Both deletions share one job, which has not run yet.
    EXPECT_EQ(files->pendingCount(), 1u);
    // Image B is in the history again while its deletion is still queued, so the job must leave
    // its files alone and delete only those of A.
    history->recordImage(b, Origin::systemCopy, std::nullopt);  // copied again before the job ran
    files->runUntilIdle();
    EXPECT_FALSE(fs::exists(store.mainFile(hashA)));
    EXPECT_FALSE(fs::exists(store.thumbnailFile(hashA)));
    EXPECT_FALSE(fs::exists(store.previewFile(hashA)));
    EXPECT_TRUE(fs::exists(store.mainFile(hashB)));
    history->deleteItems({history->items.peek().back().id});  // the text item
    // Removing a text touches no image, so no file job is queued.
    EXPECT_EQ(files->pendingCount(), 0u);
}

TEST_F(ClipboardHistoryTest, ClearKeepsCollectionsAndAsksNoSaveWhenNothingGoes) {
    auto history = open();
    history->createItem(u"kept", std::nullopt, u"Work");
    // Enough time for the delayed save. Once the file has been removed, its return would prove
    // that a later call saved again. The tests on renaming and editing use the same trick.
    main->advance(2);
    fs::remove(path);
    history->clear();
    main->advance(2);
    EXPECT_FALSE(fs::exists(path));
    record(*history, u"gone");
    history->clear();
    EXPECT_EQ(texts(*history), (std::vector<std::u16string>{u"kept"}));
}

// MARK: Collections and editing

TEST_F(ClipboardHistoryTest, CollectionNamesIgnoreCaseAndMarksWhenAddedOrRenamed) {
    auto history = memoryHistory();
    // Surrounding spaces are trimmed. Adding a name that differs only in case or marks returns the
    // collection already there in its own spelling, and its first icon stays.
    EXPECT_EQ(history->addCollection(u"  Работа  ", "briefcase"), u"Работа");
    EXPECT_EQ(history->addCollection(u"работа", "star"), u"Работа");
    EXPECT_EQ(history->collectionIcons.peek().at(u"Работа"), "briefcase");
    EXPECT_EQ(history->addCollection(u"Ёлка", "folder"), u"Ёлка");
    EXPECT_EQ(history->addCollection(u"Елка", "folder"), u"Ёлка");
    EXPECT_EQ(history->addCollection(u"Мой", "folder"), u"Мой");
    EXPECT_EQ(history->addCollection(u"Мои", "folder"), u"Мой");
    EXPECT_EQ(history->addCollection(u" \n", "folder"), std::nullopt);
    EXPECT_EQ(history->collections.peek(), (std::vector<std::u16string>{u"Работа", u"Ёлка", u"Мой"}));
    // "folder" is the default icon and is not stored, so only the briefcase has an entry.
    EXPECT_EQ(history->collectionIcons.peek().size(), 1u);

    // A new spelling of its own name is no clash and goes through, whereas the next line fails
    // because the name matches "Ёлка".
    EXPECT_TRUE(history->renameCollection(u"Работа", u"работа"));
    EXPECT_FALSE(history->renameCollection(u"работа", u"елка"));
    EXPECT_FALSE(history->renameCollection(u"Работа", u"Другое"));  // the old name compares exactly
    EXPECT_FALSE(history->renameCollection(u"работа", u"   "));
    EXPECT_EQ(history->collectionIcons.peek().at(u"работа"), "briefcase");
}

TEST_F(ClipboardHistoryTest, RenamingACollectionMovesItsIconAndItems) {
    auto history = open();
    history->addCollection(u"A", "star");
    history->addCollection(u"Plain", "folder");
    const auto item = history->createItem(u"text", std::nullopt, u"A");
    main->advance(2);
    fs::remove(path);
    // Renaming to the identical name succeeds without counting as a change.
    EXPECT_TRUE(history->renameCollection(u"A", u"A"));
    main->advance(2);
    EXPECT_FALSE(fs::exists(path));  // nothing changed, nothing saved

    EXPECT_TRUE(history->renameCollection(u"A", u"B"));
    // The renamed collection keeps its place in the list, its icon moves to the new key, and its
    // items keep the time they were collected.
    EXPECT_EQ(history->collections.peek(), (std::vector<std::u16string>{u"B", u"Plain"}));
    EXPECT_EQ(history->collectionIcons.peek(), (std::map<std::u16string, std::string>{{u"B", "star"}}));
    EXPECT_EQ(history->item(item->id)->collection, u"B");
    EXPECT_EQ(history->item(item->id)->collectedAt, item->collectedAt);

    // Had this call taken effect under "b", its star would still be in the map. Choosing the
    // default icon for "B" removes the entry, so the empty map proves both.
    history->setIcon("star", u"b");  // the name compares exactly here
    history->setIcon("folder", u"B");
    EXPECT_TRUE(history->collectionIcons.peek().empty());
}

TEST_F(ClipboardHistoryTest, CreatingItemsByHand) {
    auto history = memoryHistory();
    // A blank title or collection name counts as none, and no collection is created for it.
    const auto intoHistory = history->createItem(u"note", u"   ", u"   ");
    ASSERT_TRUE(intoHistory);
    EXPECT_EQ(intoHistory->origin, Origin::manual);
    EXPECT_EQ(intoHistory->collection, std::nullopt);
    EXPECT_EQ(intoHistory->title, std::nullopt);
    EXPECT_TRUE(history->collections.peek().empty());

    // The text is already in the history, yet asking for a collection makes a second item instead
    // of pulling the first one in. Without a collection, further down, the same text merges and
    // the count of items stays at 2.
    const auto second = history->createItem(u"note", u" Title ", u"Work");
    ASSERT_TRUE(second);
    EXPECT_NE(second->id, intoHistory->id);
    EXPECT_EQ(second->title, u"Title");
    EXPECT_EQ(second->collectedAt, clock->now());
    EXPECT_EQ(history->items.peek().size(), 2u);

    const auto merged = history->createItem(u"note", u"Named", std::nullopt);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->title, u"Named");
    EXPECT_EQ(merged->copyCount, 2);
    EXPECT_EQ(history->items.peek().size(), 2u);
    EXPECT_FALSE(history->createItem(u"   ", std::nullopt, u"Work"));
}

TEST_F(ClipboardHistoryTest, EditingTextsAndTitles) {
    auto history = open();
    const UUID text = record(*history, u"plain words");
    const auto image = history->recordImage(ClipImage{hashA, 1, 1, 1, "PNG"}, Origin::systemCopy, std::nullopt);
    // Refused in turn: an image has no text to edit, a blank text is not storable, and the ID is
    // unknown.
    EXPECT_FALSE(history->updateText(image->id, u"text"));
    EXPECT_FALSE(history->updateText(text, u"  "));
    EXPECT_FALSE(history->updateText(UUID::random(), u"text"));
    main->advance(2);
    fs::remove(path);
    // The same text is accepted, and so is an empty title where there was none, but neither is a
    // change, so no save follows.
    EXPECT_TRUE(history->updateText(text, u"plain words"));
    history->rename(text, u"");
    main->advance(2);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(history->updateText(text, u"https://example.com/page"));
    EXPECT_EQ(history->item(text)->kind, ClipContentKind::link);
    // Editing makes the item the user's own, so its origin turns manual, and its kind is worked
    // out again from the new text.
    EXPECT_EQ(history->item(text)->origin, Origin::manual);
    // An edited text is found by the new text when copied again.
    history->recordCopy(u"https://example.com/page", Origin::systemCopy, std::nullopt);
    EXPECT_EQ(history->items.peek().size(), 2u);
    EXPECT_EQ(history->items.peek()[0].id, text);
}

// Search keeps what it derives from an item while its version stays: every change of a searched text must
// give a new one, and changes search does not read need not.
TEST_F(ClipboardHistoryTest, VersionsChangeWithWhatSearchReads) {
    auto history = memoryHistory();
    const UUID text = record(*history, u"first");
    record(*history, u"second");
    // Looked up by ID because the steps below move the item about the list.
    const auto versionOf = [&](const UUID& id) { return history->item(id)->version; };
    const ClipboardSource mail{"org.example.mail", u"Почта"};
    struct Step {
        const char* name;
        std::function<void()> change;
        UUID id;
        bool changes;
    } steps[] = {
        {"touch", [&] { history->touch(text); }, text, false},
        {"paste", [&] { history->markPasted({text}); }, text, false},
        {"collection", [&] { history->setCollection(u"Работа", {text}); }, text, false},
        {"repeat without a source", [&] { history->recordCopy(u"first", Origin::systemCopy, std::nullopt); }, text,
         false},
        {"repeat from an application", [&] { history->recordCopy(u"first", Origin::systemCopy, mail); }, text, true},
        {"title", [&] { history->rename(text, u"Заголовок"); }, text, true},
        {"text", [&] { history->updateText(text, u"edited"); }, text, true},
    };
    // The steps build on one another and their order matters: the two repeats copy "first", which
    // would no longer find the item once its text has been edited. Only the repeat with a source
    // changes the version, because it brings in an application name.
    for (const auto& step : steps) {
        const auto before = versionOf(step.id);
        EXPECT_NE(before, 0u) << step.name;
        step.change();
        EXPECT_EQ(versionOf(step.id) != before, step.changes) << step.name;
    }
    // A loaded item has a version of its own; recognised text is in the image import tests.
    auto stored = open();
    record(*stored, u"kept");
    // Saving hands the write to the files queue, so that queue must run before the second history
    // is opened on the same path.
    stored->saveNow();
    files->runUntilIdle();
    const auto loaded = open();
    ASSERT_FALSE(loaded->items.peek().empty());
    EXPECT_NE(loaded->items.peek().front().version, 0u);
}

TEST_F(ClipboardHistoryTest, MovingItemsIntoAndOutOfCollections) {
    auto history = memoryHistory();
    const UUID a = record(*history, u"a");
    const UUID b = record(*history, u"b");
    const UUID c = record(*history, u"c");
    history->setCollection(u"Work", {b});
    // The time at which "b" was collected, to show that putting it into the same collection again
    // does not renew it.
    const Date earlier = *history->item(b)->collectedAt;
    clock->advance(10);
    const Date now = clock->now();
    history->setCollection(u"work", {c, b, a});
    EXPECT_EQ(history->item(c)->collectedAt, now);
    EXPECT_EQ(history->item(b)->collectedAt, earlier);
    // New members get times a millisecond apart by their place in the given list: "c" at place 0
    // gets now and "a" at place 2 gets now plus 0.002. The place of "b" counts although it keeps
    // its old time.
    EXPECT_EQ(history->item(a)->collectedAt, now.adding(0.002));
    EXPECT_EQ(texts(*history), (std::vector<std::u16string>{u"c", u"b", u"a"}));
    // Sorted by time of collecting, oldest first: b, then c, then a. The history itself keeps its
    // own order.
    const auto ordered = ClipboardHistory::inCollectionOrder(history->items.peek());
    EXPECT_EQ(ordered[0].id, b);
    EXPECT_EQ(ordered[1].id, c);
    EXPECT_EQ(ordered[2].id, a);

    // Taking out the last items leaves the collection itself in place, empty.
    history->setCollection(std::nullopt, {a, b, c});
    EXPECT_EQ(history->historyCount(), 3);
    EXPECT_EQ(history->item(a)->collectedAt, std::nullopt);
    EXPECT_EQ(history->collections.peek(), (std::vector<std::u16string>{u"Work"}));
}

TEST_F(ClipboardHistoryTest, DeletingACollectionReturnsItsItemsInPlace) {
    auto history = memoryHistory();
    history->setLimit(3);
    for (auto text : {u"1", u"2", u"3"}) record(*history, text);
    history->addCollection(u"Five", "star");
    for (auto text : {u"a", u"b", u"c", u"d", u"e"}) history->createItem(text, std::nullopt, u"Five");
    const auto before = texts(*history);
    // Deleting compares the name exactly, unlike adding or filling a collection.
    history->deleteCollection(u"five");  // not the exact name
    EXPECT_EQ(history->collections.peek().size(), 1u);
    history->deleteCollection(u"Five");
    EXPECT_TRUE(history->collections.peek().empty());
    EXPECT_TRUE(history->collectionIcons.peek().empty());
    EXPECT_EQ(texts(*history), before);
    // The five returned items bring the count to 8 although the limit is 3: deleting a collection
    // does not trim. The next recorded copy does and brings it back to 3.
    EXPECT_EQ(history->historyCount(), 8);
    for (const auto& item : history->items.peek()) EXPECT_EQ(item.collectedAt, std::nullopt);
    record(*history, u"next");
    EXPECT_EQ(history->historyCount(), 3);
}

}  // namespace
}  // namespace tekstush
