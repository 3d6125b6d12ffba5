/*
 * Drives a vocabulary store in a temporary folder, with hand-run queues and a fake clock in place
 * of threads and real waiting. A store made with a path reads its files on the file queue and
 * hands the result to the main queue, where later changes wait for a delayed save. A test
 * therefore usually makes a store, calls settle() to finish the load, changes something and calls
 * advance() to bring the save due. Results are read from disk, from the store's values and from
 * the captured log.
 */
#include "Core/Suggestions/Control/VocabularyStore.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/Log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

namespace tekstush {
namespace {

namespace fs = std::filesystem;
// Lets through whatever word a test learns, so a false from learn() comes from the state of the
// store and not from this filter.
const LearnedVocabulary::Acceptance everything = [](const std::u16string&, LayoutLanguage) { return true; };

// Permission bits of the file, or 0 when stat fails, so a missing file cannot pass for 0600 in a
// comparison.
unsigned mode(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

class VocabularyStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and root is taken from it only afterwards.
        char pattern[] = "/tmp/tekstush-vocabulary-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        path = root / "Tekstush" / "vocabulary.json";
        statsPath = root / "Tekstush" / "suggestion-stats.json";
        log = std::make_shared<CapturingLogSink>();
        setLogSink(log);
    }
    void TearDown() override {
        setLogSink(nullptr);
        fs::remove_all(root);
    }

    // Without a path the store lives in memory; with synchronously set, the load is over when
    // create() returns. Stores made in one test share the queues and the clock, so advance() moves
    // them together.
    std::shared_ptr<VocabularyStore> make(std::optional<fs::path> storage, bool synchronously = false) {
        return VocabularyStore::create({storage, synchronously, main, files, clock});
    }
    // Runs the file queue, then what it handed back to the main queue.
    void settle() {
        files->runUntilIdle();
        main->runUntilIdle();
    }
    // The order matters: moving the main queue's time brings a delayed save due, and only then is
    // there a write for the file queue to run. What that work hands back to the main queue waits
    // for the next call.
    void advance(double seconds) {
        main->advance(seconds);
        files->runUntilIdle();
    }
    void store(const LearnedVocabulary& v) {
        ASSERT_TRUE(ensureFolder(path.parent_path()));
        ASSERT_TRUE(writeFileAtomically(path, *v.encoded()));
    }
    std::optional<LearnedVocabulary> stored() const { return VocabularyStore::read(path); }
    std::size_t errors() const {
        std::size_t n = 0;
        for (const auto& e : log->entries()) n += e.level == LogLevel::error ? 1 : 0;
        return n;
    }

    fs::path root, path, statsPath;
    // Members are initialized in the order they are declared, and main takes the raw pointer of
    // clock, so clock has to stay above it. 800,000,000 / 86,400 puts today() at day 9259.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(Date{800'000'000});
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>(clock.get());
    std::shared_ptr<ManualQueue> files = std::make_shared<ManualQueue>();
    std::shared_ptr<CapturingLogSink> log;
};

TEST_F(VocabularyStoreTest, MemoryOnlyStore) {
    auto s = make(std::nullopt);
    EXPECT_TRUE(s->isLoaded.peek());
    EXPECT_TRUE(s->learn(u"слово", {}, everything));
    EXPECT_FALSE(s->hasPendingSave());
    const VocabularyControl& control = *s;
    EXPECT_TRUE(control.containsWord(u"слово"));
    EXPECT_FALSE(control.containsWord(u"слов"));
    s->removeAll();
    EXPECT_FALSE(control.containsWord(u"слово"));
    advance(60);
    EXPECT_TRUE(s->vocabulary.peek().wordCount() == 0);
    EXPECT_TRUE(log->entries().empty());
    EXPECT_FALSE(fs::exists(root / "Tekstush"));
}

TEST_F(VocabularyStoreTest, BackgroundLoadMergesStatisticsRecordedMeanwhile) {
    LearnedVocabulary saved;
    saved.learn(u"кот", {}, 9000, everything);
    store(saved);
    SuggestionStatistics savedStats(Date{700'000'000});
    savedStats.sources["phrase"] = {10, 3, 20};
    ASSERT_TRUE(writeFileAtomically(statsPath, savedStats.json().dump()));

    auto s = make(path);
    EXPECT_FALSE(s->isLoaded.peek());
    // Learning is refused until the load is over, and the word is not kept for later: пёс is still
    // unknown after settle(). Statistics, in contrast, are gathered at once and added to those in
    // the file.
    EXPECT_FALSE(s->learn(u"пёс", {}, everything));
    s->recordShown(SuggestionSource::phrase);
    s->recordTypedByHand();
    settle();
    EXPECT_TRUE(s->isLoaded.peek());
    EXPECT_NE(s->vocabulary.peek().wordEntry(u"кот"), nullptr);
    EXPECT_EQ(s->vocabulary.peek().wordEntry(u"пёс"), nullptr);
    EXPECT_EQ(s->statistics.peek().since, Date{700'000'000});
    // 10 shown in the file plus the one recorded during the load make 11; the other two counts
    // come from the file unchanged.
    EXPECT_EQ(s->statistics.peek().sources.at("phrase"), (SuggestionStatistics::Counts{11, 3, 20}));
    EXPECT_EQ(s->statistics.peek().typedByHand, 1);
    EXPECT_TRUE(s->learn(u"пёс", {}, everything));
}

TEST_F(VocabularyStoreTest, SynchronousLoad) {
    LearnedVocabulary saved;
    saved.learn(u"кот", {}, 9000, everything);
    store(saved);
    auto s = make(path, true);
    EXPECT_TRUE(s->isLoaded.peek());
    EXPECT_EQ(s->vocabulary.peek(), saved);
}

TEST_F(VocabularyStoreTest, CorruptFileIsReplacedByWhatIsLearnedNext) {
    ASSERT_TRUE(ensureFolder(path.parent_path()));
    ASSERT_TRUE(writeFileAtomically(path, R"({"words": {"кот": {"count": 1}}})"));
    auto s = make(path);
    settle();
    EXPECT_EQ(errors(), 1u);
    EXPECT_TRUE(log->contains("Failed to read learned vocabulary"));
    EXPECT_EQ(s->vocabulary.peek().wordCount(), 0u);
    EXPECT_TRUE(s->learn(u"пёс", {}, everything));
    // The save is due 30 seconds after learn(), so 29 leave the damaged text untouched and one
    // more second replaces it.
    advance(29);
    EXPECT_EQ(readFile(path, 1000), R"({"words": {"кот": {"count": 1}}})");  // left in place
    EXPECT_EQ(errors(), 1u);
    advance(1);
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->wordCount(), 1u);
    EXPECT_NE(stored()->wordEntry(u"пёс"), nullptr);
}

// A file that cannot be read may be whole: what this run learns goes to memory only, and the log says why.
TEST_F(VocabularyStoreTest, AFileThatCannotBeReadIsNotSavedOver) {
    LearnedVocabulary saved;
    saved.learn(u"кот", {}, 9000, everything);
    const fs::path elsewhere = root / "dotfiles" / "vocabulary.json";
    ASSERT_TRUE(ensureFolder(elsewhere.parent_path()));
    ASSERT_TRUE(writeFileAtomically(elsewhere, *saved.encoded()));
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::function<void()> check;
    };
    const std::vector<Case> cases = {
        {"a folder", [&] { fs::create_directories(path / "inside"); }, [&] { EXPECT_TRUE(fs::is_directory(path)); }},
        {"a link", [&] { fs::create_symlink(elsewhere, path); },
         [&] {
             EXPECT_TRUE(fs::is_symlink(path));
             EXPECT_EQ(VocabularyStore::read(elsewhere), saved);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left, the statistics file included, so that the last check
        // sees one written in this case. A link is itself removed, not followed, so elsewhere
        // keeps its content.
        fs::remove_all(path.parent_path());
        ASSERT_TRUE(ensureFolder(path.parent_path()));
        c.plant();
        log = std::make_shared<CapturingLogSink>();
        setLogSink(log);
        auto s = make(path);
        settle();
        EXPECT_TRUE(log->contains("Failed to read learned vocabulary"));
        EXPECT_TRUE(log->contains("not saved over"));
        EXPECT_TRUE(s->learn(u"пёс", {}, everything));
        advance(30);
        s->saveNow();
        c.check();
        EXPECT_TRUE(fs::exists(statsPath));  // the statistics are saved as usual
    }
}

// One over the limit is damage, not a file to keep: logged, and replaced like any other damaged file.
TEST_F(VocabularyStoreTest, AnOversizedFileIsLoggedAndReplaced) {
    ASSERT_TRUE(ensureFolder(path.parent_path()));
    ASSERT_TRUE(writeFileAtomically(path, "{}"));
    fs::resize_file(path, (64u << 20) + 1);  // sparse
    auto s = make(path);
    settle();
    EXPECT_TRUE(log->contains("Failed to read learned vocabulary: the file is larger than"));
    EXPECT_TRUE(s->learn(u"пёс", {}, everything));
    advance(30);
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->wordCount(), 1u);
}

TEST_F(VocabularyStoreTest, ChangesAreBatchedThirtySecondsAfterTheFirst) {
    auto s = make(path);
    settle();
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(s->learn(std::u16string(u"слово") + char16_t(u'а' + i), {}, everything));
        advance(1);
    }
    // The loop took 10 seconds, so this stops 29.5 seconds after the first change and the next
    // step reaches 30. Had each change restarted the delay, the save would come at 39, 30 seconds
    // after the last one.
    advance(19.5);
    EXPECT_FALSE(fs::exists(path));
    advance(0.5);
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->wordCount(), 10u);
    EXPECT_TRUE(fs::exists(statsPath));
    EXPECT_FALSE(s->hasPendingSave());
    fs::remove(path);
    advance(120);
    EXPECT_FALSE(fs::exists(path));  // one write only
}

TEST_F(VocabularyStoreTest, FilesArePrivate) {
    ASSERT_TRUE(ensureFolder(path.parent_path()));
    ASSERT_TRUE(writeFileAtomically(path, "{}"));
    ::chmod(path.c_str(), 0644);
    auto s = make(path);
    settle();
    s->learn(u"слово", {}, everything);
    advance(30);
    EXPECT_EQ(mode(path), 0600u);
    EXPECT_EQ(mode(statsPath), 0600u);

    auto fresh = make(root / "new" / "vocabulary.json");
    settle();
    fresh->recordTypedByHand();
    advance(30);
    EXPECT_EQ(mode(root / "new"), 0700u);
    EXPECT_EQ(mode(root / "new" / "suggestion-stats.json"), 0600u);
}

TEST_F(VocabularyStoreTest, ASaveDueWhileLoadingWaitsForTheLoad) {
    auto s = make(path);
    s->recordShown(SuggestionSource::document);
    main->advance(30);  // the file queue has not read anything yet
    EXPECT_FALSE(fs::exists(path));
    // The save that fell due is put off, not dropped: what the file holds has not been merged yet.
    EXPECT_TRUE(s->hasPendingSave());
    settle();
    EXPECT_TRUE(s->isLoaded.peek());
    // The delay begins again once the load is over: nothing is written 29 seconds after settle(),
    // and the file is there at 30.
    advance(29);
    EXPECT_FALSE(fs::exists(statsPath));
    advance(1);
    EXPECT_TRUE(fs::exists(statsPath));
    EXPECT_EQ(VocabularyStore::readStatistics(statsPath)->sources.at("document").shown, 1);
}

TEST_F(VocabularyStoreTest, SaveNowWritesOnlyWhatIsPending) {
    auto s = make(path);
    settle();
    s->saveNow();
    EXPECT_FALSE(fs::exists(path));

    s->learn(u"слово", {}, everything);
    // saveNow() writes before it returns: the files are checked below without running the file
    // queue.
    s->saveNow();
    EXPECT_TRUE(stored());
    EXPECT_TRUE(fs::exists(statsPath));
    fs::remove(path);
    advance(60);
    EXPECT_FALSE(fs::exists(path));  // the delayed save was cancelled
}

TEST_F(VocabularyStoreTest, RemoveAllDropsThePendingSave) {
    auto s = make(path);
    settle();
    s->learn(u"слово", {}, everything);
    advance(10);
    s->removeAll();
    files->runUntilIdle();
    EXPECT_TRUE(log->contains("Learned vocabulary cleared"));
    advance(60);
    EXPECT_FALSE(fs::exists(path));
    // A change after the clearing schedules a new save, which writes the vocabulary too, now
    // empty, and so shows that the word has not come back.
    s->recordShown(SuggestionSource::learned);
    advance(30);
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->wordCount(), 0u);
    EXPECT_EQ(VocabularyStore::readStatistics(statsPath)->sources.at("learned").shown, 1);
}

TEST_F(VocabularyStoreTest, ForgettingSchedulesASave) {
    auto s = make(path);
    settle();
    s->forgetPhrase(u"нет такой фразы");
    EXPECT_TRUE(s->hasPendingSave());
    s->forgetWord(u"нет");
    EXPECT_TRUE(log->contains("A learned word was forgotten"));
    advance(30);
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(VocabularyStoreTest, ForgettingDuringTheLoadWinsOverTheFile) {
    LearnedVocabulary saved;
    for (int i = 0; i < 2; ++i) {
        std::vector<std::u16string> after;
        // Feeds the sentence word by word with the words before it as context: мой after nothing,
        // кот after мой, спит after мой кот. The check below makes sure that two passes leave a
        // phrase to forget.
        for (auto token : {u"мой", u"кот", u"спит"}) {
            saved.learn(token, after, 9000, everything);
            after.push_back(token);
        }
    }
    store(saved);
    ASSERT_NE(saved.phrase(u"мой кот спит"), nullptr);

    auto forgetting = make(path);
    // There is no settle() before this: the file has not been read, so both requests have to be
    // remembered and applied to what the load brings in.
    forgetting->forgetWord(u"кот");
    forgetting->forgetPhrase(u"Мой кот спит");
    settle();
    EXPECT_EQ(forgetting->vocabulary.peek().wordEntry(u"кот"), nullptr);
    EXPECT_EQ(forgetting->vocabulary.peek().phrase(u"мой кот спит"), nullptr);
    EXPECT_NE(forgetting->vocabulary.peek().wordEntry(u"мой"), nullptr);
    EXPECT_EQ(forgetting->vocabulary.peek().pairCount(), 0);

    auto clearing = make(path);
    clearing->removeAll();
    settle();
    EXPECT_EQ(clearing->vocabulary.peek().wordCount(), 0u);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(clearing->learn(u"новое", {}, everything));
}

TEST_F(VocabularyStoreTest, ReleasedStoreWritesNothing) {
    auto s = make(path);
    settle();
    s->learn(u"слово", {}, everything);
    // Drops the test's only reference before the save is due. Release does not flush, so changes
    // still waiting for their save are lost unless saveNow() is called first.
    s.reset();
    advance(60);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(VocabularyStoreTest, DayNumbers) {
    auto s = make(std::nullopt);
    // 259,199 seconds divided by 86,400 round down to 2; one second later the quotient is exactly
    // 3.
    clock->setNow(Date{86400 * 3 - 1});
    EXPECT_EQ(s->today(), 2);
    clock->setNow(Date{86400 * 3});
    EXPECT_EQ(s->today(), 3);
    s->learn(u"слово", {}, everything);
    EXPECT_EQ(s->vocabulary.peek().wordEntry(u"слово")->day, 3);
}

}  // namespace
}  // namespace tekstush
