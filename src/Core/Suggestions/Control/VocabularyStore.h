#pragma once
// Owns the live learned vocabulary and suggestion statistics on the main queue: loads them from
// vocabulary.json and suggestion-stats.json, and writes them back on its file queue, at most once
// per 30 seconds of changes.

#include "Core/App/Controls/VocabularyControl.h"
#include "Core/Foundation/Observation.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Time.h"
#include "Core/Suggestions/LearnedVocabulary.h"
#include "Core/Suggestions/SuggestionStatistics.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tekstush {

class VocabularyStore final : public VocabularyControl, public std::enable_shared_from_this<VocabularyStore> {
public:
    static constexpr double saveDelay = 30;  // seconds after the first unsaved change

    struct Options {
        std::optional<std::filesystem::path> storage;  // vocabulary.json; none keeps everything in memory
        bool loadSynchronously = false;
        std::shared_ptr<TaskQueue> mainQueue;
        std::shared_ptr<TaskQueue> fileQueue;  // "ru.tekstush.vocabulary": reads and writes the files
        std::shared_ptr<Clock> clock;          // default: the system clock
    };

    // The data folder's vocabulary.json.
    static std::filesystem::path defaultStoragePath();
    static std::shared_ptr<VocabularyStore> create(Options options);
    ~VocabularyStore() override;

    Observed<LearnedVocabulary> vocabulary;
    Observed<bool> isLoaded{false};
    Observed<SuggestionStatistics> statistics;

    const std::optional<std::filesystem::path>& storagePath() const { return storage_; }
    std::optional<std::filesystem::path> statisticsPath() const;

    // Refused (false) until the files were read.
    bool learn(std::u16string_view token, const std::vector<std::u16string>& after,
               const LearnedVocabulary::Acceptance& accepts);
    // Forgetting and clearing also hold against a file that finishes loading later.
    void forgetWord(std::u16string_view word);
    void forgetPhrase(std::u16string_view text);
    void removeAll();

    void recordAccepted(const Suggestion& suggestion);
    void recordShown(SuggestionSource source);
    void recordTypedByHand();

    // Whether the vocabulary holds the word (keyed by the lower-cased word).
    bool containsWord(const std::u16string& lowercasedWord) const override;
    // Writes at once, waiting for the file queue, when a save is pending; for quitting.
    void saveNow() override;
    bool hasPendingSave() const { return saveTask_.has_value(); }

    // Today's day number: whole days since 2001-01-01 UTC.
    std::int64_t today() const;

    static std::optional<LearnedVocabulary> read(const std::filesystem::path& path);
    static std::optional<SuggestionStatistics> readStatistics(const std::filesystem::path& path);

private:
    struct Loaded {
        std::optional<LearnedVocabulary> vocabulary;
        bool keepsFile = false;  // the file could not be read but may be whole
    };
    static Loaded readKeeping(const std::filesystem::path& path);

    explicit VocabularyStore(Options options);
    void load();
    void install(Loaded loaded, std::optional<SuggestionStatistics> loadedStatistics);
    void scheduleSave();
    void fireSave();
    void cancelSave();
    Task writing() const;

    std::optional<std::filesystem::path> storage_;
    std::shared_ptr<TaskQueue> mainQueue_;
    std::shared_ptr<TaskQueue> fileQueue_;
    std::shared_ptr<Clock> clock_;
    std::optional<TaskID> saveTask_;
    bool keepsFile_ = false;  // vocabulary.json stays as it is in this run
    // What the user forgot or cleared while the file was loading, replayed over what it held.
    bool clearedWhileLoading_ = false;
    std::vector<std::function<void(LearnedVocabulary&)>> forgottenWhileLoading_;
};

}  // namespace tekstush
