/*
 * Keeps the learned vocabulary and the suggestion statistics in memory and mirrors them in two
 * JSON files. The observed values change on the main queue, while a load or a save does its file
 * work on the file queue with values handed over, so the two sides share no state. Every change is
 * applied in memory at once and asks for a delayed save, and further changes ride on the save
 * already waiting. Until the files have been read nothing is learned or written, and whatever is
 * forgotten or cleared meanwhile is replayed over the loaded vocabulary. The owner calls saveNow
 * before quitting, because the destructor only drops a waiting save.
 */
#include "Core/Suggestions/Control/VocabularyStore.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/Log.h"

#include <cmath>

namespace tekstush {
namespace {

// 64 × 2^20 = 67,108,864 bytes, the limit for both reading and parsing either file.
constexpr std::size_t maximumFileBytes = 64u << 20;

// Runs on the file queue. A failure is only logged, and when encoding failed the file on disk is
// left as it was.
void writeRecord(const Result<std::string>& bytes, const std::filesystem::path& path) {
    if (!bytes) {
        Log::suggestions.error("Failed to save learned vocabulary: {}", bytes.error().message);
        return;
    }
    Result<void> written = ensureFolder(path.parent_path());
    if (written) written = writeFileAtomically(path, *bytes);
    if (!written) Log::suggestions.error("Failed to save learned vocabulary: {}", written.error().message);
}

}  // namespace

std::filesystem::path VocabularyStore::defaultStoragePath() {
    return dataFolder() / "vocabulary.json";
}

// Loading starts here and not in the constructor, because weak_from_this yields nothing until a
// shared_ptr owns the store.
std::shared_ptr<VocabularyStore> VocabularyStore::create(Options options) {
    std::shared_ptr<VocabularyStore> store(new VocabularyStore(std::move(options)));
    store->load();
    return store;
}

VocabularyStore::VocabularyStore(Options options)
    : storage_(std::move(options.storage)),
      mainQueue_(std::move(options.mainQueue)),
      fileQueue_(std::move(options.fileQueue)),
      clock_(options.clock ? std::move(options.clock) : SystemClock::shared()) {
    statistics.set(SuggestionStatistics(clock_->now()));
    // With a synchronous load isLoaded is already true when create calls load, which then returns
    // at once.
    if (options.loadSynchronously && storage_) {
        auto loaded = readKeeping(*storage_);
        keepsFile_ = loaded.keepsFile;
        vocabulary.set(std::move(loaded.vocabulary).value_or(LearnedVocabulary{}));
        if (auto read = readStatistics(*statisticsPath())) statistics.set(std::move(*read));
        isLoaded.set(true);
    } else if (!storage_) {
        // With no file to wait for, learning is open from the start.
        isLoaded.set(true);
    }
}

bool VocabularyStore::containsWord(const std::u16string& lowercasedWord) const {
    return vocabulary.peek().wordEntry(lowercasedWord) != nullptr;
}

VocabularyStore::~VocabularyStore() {
    if (saveTask_) mainQueue_->cancel(*saveTask_);
}

void VocabularyStore::load() {
    if (isLoaded.peek()) return;
    std::weak_ptr<VocabularyStore> weak = weak_from_this();
    const auto path = *storage_;
    const auto statsPath = *statisticsPath();
    auto main = mainQueue_;
    // The task holds the store weakly and the main queue strongly: the store may go away during
    // the read, and the result is then dropped on the main queue.
    fileQueue_->post([weak, path, statsPath, main] {
        auto loaded = readKeeping(path);
        auto loadedStatistics = readStatistics(statsPath);
        main->post([weak, loaded = std::move(loaded), loadedStatistics = std::move(loadedStatistics)]() mutable {
            if (auto store = weak.lock()) store->install(std::move(loaded), std::move(loadedStatistics));
        });
    });
}

void VocabularyStore::install(Loaded loaded, std::optional<SuggestionStatistics> loadedStatistics) {
    // Clearing during the load outweighs an unreadable file: the user gave its contents up, so
    // saving over it is allowed again.
    keepsFile_ = loaded.keepsFile && !clearedWhileLoading_;
    // Nothing can have been learned meanwhile; only forgetting and clearing have to be replayed.
    LearnedVocabulary result =
        clearedWhileLoading_ || !loaded.vocabulary ? LearnedVocabulary{} : std::move(*loaded.vocabulary);
    for (const auto& forget : forgottenWhileLoading_) forget(result);
    forgottenWhileLoading_.clear();
    vocabulary.set(std::move(result));
    // Statistics are recorded even while loading, so the counts made so far are merged with the
    // file's instead of being replaced.
    if (loadedStatistics) statistics.set(statistics.peek().merged(*loadedStatistics));
    // Set last, so that whoever sees it true finds the vocabulary and statistics in place.
    isLoaded.set(true);
}

std::optional<std::filesystem::path> VocabularyStore::statisticsPath() const {
    if (!storage_) return std::nullopt;
    return storage_->parent_path() / "suggestion-stats.json";
}

// 86,400 seconds make a day, so 90,000 seconds after the reference date gives day 1.
std::int64_t VocabularyStore::today() const {
    return static_cast<std::int64_t>(std::trunc(clock_->now().secondsSinceReferenceDate / 86400));
}

std::optional<LearnedVocabulary> VocabularyStore::read(const std::filesystem::path& path) {
    return readKeeping(path).vocabulary;
}

// Only a file that exists but could not be read sets keepsFile. One that is missing, too large or
// not a valid vocabulary counts as empty, and the next save replaces it.
VocabularyStore::Loaded VocabularyStore::readKeeping(const std::filesystem::path& path) {
    const auto bytes = readRegularFile(path, maximumFileBytes);
    if (!bytes) {
        switch (bytes.error().failure) {
            case ReadFailure::missing:
                return {};
            case ReadFailure::notRegular:
            case ReadFailure::unreadable:
                // The file may be whole: what this run learns must not replace it.
                Log::suggestions.error(
                    "Failed to read learned vocabulary: {}; the file is kept and not saved over in this run",
                    bytes.error().message);
                return {.keepsFile = true};
            case ReadFailure::tooLarge:
                Log::suggestions.error("Failed to read learned vocabulary: {}", bytes.error().message);
                return {};
        }
    }
    const auto json = parseJson(*bytes, maximumFileBytes);
    if (!json) {
        Log::suggestions.error("Failed to read learned vocabulary: {}", "the file is not JSON");
        return {};
    }
    auto vocabulary = LearnedVocabulary::fromJson(*json);
    if (!vocabulary) {
        Log::suggestions.error("Failed to read learned vocabulary: {}", vocabulary.error().message);
        return {};
    }
    return {.vocabulary = std::move(*vocabulary)};
}

// Nothing is logged on failure; the caller simply goes on with the counts it has.
std::optional<SuggestionStatistics> VocabularyStore::readStatistics(const std::filesystem::path& path) {
    const auto bytes = readFile(path, maximumFileBytes);
    if (!bytes) return std::nullopt;
    const auto json = parseJson(*bytes, maximumFileBytes);
    return json ? SuggestionStatistics::fromJson(*json) : std::nullopt;
}

bool VocabularyStore::learn(std::u16string_view token, const std::vector<std::u16string>& after,
                            const LearnedVocabulary::Acceptance& accepts) {
    // Install replaces the whole vocabulary, so a word learned before it would be lost.
    if (!isLoaded.peek()) return false;
    const std::int64_t day = today();
    bool learned = false;
    vocabulary.modify([&](LearnedVocabulary& v) { learned = v.learn(token, after, day, accepts); });
    if (learned) scheduleSave();
    return learned;
}

void VocabularyStore::forgetWord(std::u16string_view word) {
    // The text is copied because the replay may run long after the caller's view has ended.
    const std::u16string text(word);
    vocabulary.modify([&](LearnedVocabulary& v) { v.forgetWord(text); });
    if (!isLoaded.peek()) forgottenWhileLoading_.push_back([text](LearnedVocabulary& v) { v.forgetWord(text); });
    scheduleSave();
    Log::suggestions.info("A learned word was forgotten");
}

void VocabularyStore::forgetPhrase(std::u16string_view text) {
    const std::u16string phrase(text);
    vocabulary.modify([&](LearnedVocabulary& v) { v.forgetPhrase(phrase); });
    if (!isLoaded.peek()) forgottenWhileLoading_.push_back([phrase](LearnedVocabulary& v) { v.forgetPhrase(phrase); });
    scheduleSave();
}

void VocabularyStore::removeAll() {
    // A save left waiting would write vocabulary.json again after its removal.
    cancelSave();
    vocabulary.set(LearnedVocabulary{});
    if (!isLoaded.peek()) {
        clearedWhileLoading_ = true;
        forgottenWhileLoading_.clear();
    }
    // The user asked for the file to go, so it no longer needs keeping.
    keepsFile_ = false;
    if (!storage_) return;
    // Removal goes through the file queue so that it follows the writes already posted there.
    fileQueue_->post([path = *storage_] {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    });
    Log::suggestions.info("Learned vocabulary cleared");
}

void VocabularyStore::recordAccepted(const Suggestion& suggestion) {
    statistics.modify([&](SuggestionStatistics& s) { s.recordAccepted(suggestion); });
    scheduleSave();
}

void VocabularyStore::recordShown(SuggestionSource source) {
    statistics.modify([&](SuggestionStatistics& s) { s.recordShown(source); });
    scheduleSave();
}

void VocabularyStore::recordTypedByHand() {
    statistics.modify([](SuggestionStatistics& s) { s.typedByHand += 1; });
    scheduleSave();
}

void VocabularyStore::scheduleSave() {
    // The delay runs from the first change and is not extended: changes at 0, 10 and 29 seconds
    // share one write at 30.
    if (!storage_ || saveTask_) return;
    std::weak_ptr<VocabularyStore> weak = weak_from_this();
    saveTask_ = mainQueue_->postAfter(saveDelay, [weak] {
        if (auto store = weak.lock()) store->fireSave();
    });
}

void VocabularyStore::fireSave() {
    // Reset first, or scheduleSave below would take this fired task for a waiting one and do
    // nothing.
    saveTask_.reset();
    // Writing now would replace the stored vocabulary with one that lacks its contents, so the
    // save waits another round.
    if (!isLoaded.peek()) {
        scheduleSave();
        return;
    }
    fileQueue_->post(writing());
}

void VocabularyStore::cancelSave() {
    if (saveTask_) mainQueue_->cancel(*saveTask_);
    saveTask_.reset();
}

// Needs storage to be set. The values are copied when this is called, so later changes wait for
// the next save. The statistics are written even when vocabulary.json has to be kept.
Task VocabularyStore::writing() const {
    // The file queue gets copies; copies of the vocabulary share its storage.
    return [vocabulary = vocabulary.peek(), statistics = statistics.peek(), path = *storage_,
            statsPath = *statisticsPath(), keepsFile = keepsFile_] {
        if (!keepsFile) writeRecord(vocabulary.encoded(), path);
        writeRecord(statistics.json().dump(), statsPath);
    };
}

void VocabularyStore::saveNow() {
    if (!storage_ || !isLoaded.peek()) return;
    // Read before cancelSave, which clears the task this looks at.
    const bool pending = saveTask_.has_value();
    cancelSave();
    // Waiting also lets a write already queued finish before the program quits.
    fileQueue_->sync(pending ? writing() : Task([] {}));
}

}  // namespace tekstush
