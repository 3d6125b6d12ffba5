#pragma once
// The one owner of the loaded language model. Every use of the model runs on one serial queue; the model
// loads on the first query that needs it (or a warm-up) and is dropped 180 seconds after its last use or at
// once when the system reports memory pressure. Callers on the typing road ask synchronously within a budget
// and get the answer or nothing, never waiting for a load; a budget that runs out leaves the work to finish
// (its scores stay cached) and its answer is dropped. The suggestions ask asynchronously and hear back on the
// main queue; only the newest of those requests is computed. Every failure ends in no answer and a log line.

#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Time.h"
#include "Core/LanguageModel/Control/ServedLanguageModel.h"
#include "Core/LanguageModel/LanguageModelService.h"
#include "Core/Suggestions/LanguageEvidence.h"
#include "Platform/MemoryPressure.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tekstush {

class RussianForms;

class QueuedLanguageModelService final : public LanguageModelService,
                                         public std::enable_shared_from_this<QueuedLanguageModelService> {
public:
    static constexpr double idleSeconds = 180;
    static constexpr int nextWordCount = 6, nextWordDepth = 3;
    static constexpr int completionCount = 8, completionWidth = 16, completionDepth = 4;
    static constexpr int phraseWords = 3;

    using EvidenceCompletion = std::function<void(std::optional<LanguageEvidence::Result>)>;
    using GuessesCompletion = std::function<void(std::optional<std::vector<LanguageModel::Guess>>)>;

    // `queue` runs all model work (the program's language-model queue); answers of the asynchronous requests
    // come back on `main`. Starts watching `pressure` when given.
    static std::shared_ptr<QueuedLanguageModelService> create(std::optional<std::filesystem::path> directory,
                                                              LanguageModelLoader loader, TaskQueue& queue,
                                                              TaskQueue& main, const Clock& clock,
                                                              MemoryPressure* pressure);

    bool isAvailable() const override;
    void warmUp() override;
    void keepLoaded() override;
    void unload() override;
    // Points the service at another folder (none: no model); a failed load may be tried again.
    void setDirectory(std::optional<std::filesystem::path> directory);
    bool isLoaded() const override { return loaded_.load(std::memory_order_relaxed); }

    // Neither waits for a load: without a loaded model they start one and answer none.
    std::optional<std::map<std::u16string, double>> scoresNow(std::u16string_view context,
                                                              const std::vector<std::u16string>& words,
                                                              double timeout) override;
    std::optional<std::map<std::u16string, double>> continuationScoresNow(
        std::u16string_view context, const std::vector<std::u16string>& continuations, double timeout,
        int maximumTokens) override;
    // Loads the model within the wait when needed.
    std::optional<std::vector<std::optional<std::vector<double>>>> sequenceScoresWaiting(
        const std::vector<std::u16string>& texts, double timeout);

    // The language evidence of a typed fragment; `completion` runs on the main queue, with none when the
    // request was superseded or could not be answered.
    void evidence(std::u16string context, std::u16string fragment, CompletionModel::Evidence evidence,
                  LanguageEvidence::Options options, const RussianForms& forms, EvidenceCompletion completion);
    // Likely next words after the context, the first possibly with a phrase after it.
    void nextWords(std::u16string context, std::optional<double> phraseProbability, GuessesCompletion completion);

private:
    QueuedLanguageModelService(std::optional<std::filesystem::path> directory, LanguageModelLoader loader,
                               TaskQueue& queue, TaskQueue& main, const Clock& clock);

    template <class T>
    struct Box;
    // When a caller that asked at `asked` must be back; see the .cpp for the reserve.
    static std::chrono::steady_clock::time_point deadline(std::chrono::steady_clock::time_point asked, double timeout);
    // None when the deadline passed, else the job's answer.
    template <class T>
    static std::optional<std::optional<T>> wait(Box<T>& box, std::chrono::steady_clock::time_point deadline);

    bool hasDirectory() const;
    ServedLanguageModel* loadIfNeeded();
    void scheduleUnload();
    void unloadNow();
    Result<std::map<std::u16string, double>> scores(ServedLanguageModel& model, std::u16string_view context,
                                                    const std::vector<std::u16string>& words);
    std::optional<std::vector<LanguageModel::Guess>> guesses(ServedLanguageModel& model, const std::u16string& context,
                                                             std::optional<double> phraseProbability);

    mutable std::mutex directoryLock_;
    std::optional<std::filesystem::path> directory_;
    LanguageModelLoader loader_;
    TaskQueue& queue_;
    TaskQueue& main_;
    const Clock& clock_;

    // Touched only on the queue.
    std::unique_ptr<ServedLanguageModel> model_;
    std::u16string cachedContext_;
    std::map<std::u16string, double> cachedScores_;  // −∞: the model gave no score
    std::optional<std::pair<std::u16string, std::vector<LanguageModel::Guess>>> cachedGuesses_;
    std::optional<TaskID> unloadWork_;

    std::unique_ptr<MemoryPressure::Watch> pressure_;
    std::atomic<bool> loaded_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> loading_{false};
    std::atomic<std::uint64_t> latestRequest_{0};
};

}  // namespace tekstush
