/*
 * Runs language model queries as jobs on queue_, so the model, its caches and the unload timer
 * need no lock. Synchronous queries share a Box with their job and wait for it until a deadline;
 * evidence and nextWords instead post their answer to main_. The atomics loaded_, failed_ and
 * loading_ let callers on other threads decide what to do without touching model_. Every query job
 * re-arms the idle timer before it hands over its answer.
 */
#include "Core/LanguageModel/Control/QueuedLanguageModelService.h"

#include "Core/Foundation/Log.h"
#include "Core/Suggestions/RussianForms.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>

namespace tekstush {

// The answer of one synchronous query, shared by the waiting caller and the queued job.
template <class T>
struct QueuedLanguageModelService::Box {
    std::mutex lock;
    std::condition_variable signal;
    // Kept apart from result, because a finished job may have no answer to give.
    bool done = false;
    std::optional<T> result;

    void finish(std::optional<T> value) {
        {
            std::lock_guard guard(lock);
            result = std::move(value);
            done = true;
        }
        // Signals after the lock is released, so the woken caller does not at once block on it. If
        // the caller has already given up, the value simply goes away with the box.
        signal.notify_all();
    }
};

namespace {

// Turns a failure into a log line and an empty value, so callers further up need to handle only
// "no answer".
template <class T>
std::optional<T> attempt(Result<T> result) {
    if (result) return std::move(*result);
    Log::suggestions.error("Language model failed: {}", result.error().message);
    return std::nullopt;
}

}  // namespace

std::shared_ptr<QueuedLanguageModelService> QueuedLanguageModelService::create(
    std::optional<std::filesystem::path> directory, LanguageModelLoader loader, TaskQueue& queue, TaskQueue& main,
    const Clock& clock, MemoryPressure* pressure) {
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<QueuedLanguageModelService> service(
        new QueuedLanguageModelService(std::move(directory), std::move(loader), queue, main, clock));
    if (pressure) {
        // The service owns the watch, so a strong pointer in the callback would form a cycle and
        // the service would never be destroyed.
        std::weak_ptr<QueuedLanguageModelService> weak = service;
        TaskQueue* on = &queue;
        service->pressure_ = pressure->watch([weak, on] {
            // The callback moves to the queue because model_ may be touched only there. The queue
            // is captured by address and must outlive the watch.
            on->post([weak] {
                const auto self = weak.lock();
                if (!self || !self->model_) return;
                Log::suggestions.info("Memory pressure: unloading the language model");
                self->unloadNow();
            });
        });
    }
    return service;
}

QueuedLanguageModelService::QueuedLanguageModelService(std::optional<std::filesystem::path> directory,
                                                       LanguageModelLoader loader, TaskQueue& queue, TaskQueue& main,
                                                       const Clock& clock)
    : directory_(std::move(directory)), loader_(std::move(loader)), queue_(queue), main_(main), clock_(clock) {}

// Takes the lock because setDirectory may replace the path from another thread.
bool QueuedLanguageModelService::hasDirectory() const {
    std::lock_guard guard(directoryLock_);
    return directory_.has_value();
}

// Says that a load is worth trying, not that a model is in memory; isLoaded tells that.
bool QueuedLanguageModelService::isAvailable() const {
    return hasDirectory() && !failed_.load(std::memory_order_relaxed);
}

void QueuedLanguageModelService::warmUp() {
    // After a failed load nothing is tried until the folder is set again, so there is nothing to queue.
    if (!isAvailable() || loaded_.load(std::memory_order_relaxed)) return;
    bool expected = false;
    // Only the caller that flips the flag from false to true queues a job, so repeated warm-ups
    // during a load do not pile up. loadIfNeeded clears the flag again.
    if (!loading_.compare_exchange_strong(expected, true, std::memory_order_relaxed)) return;
    queue_.post([self = shared_from_this()] {
        self->loadIfNeeded();
        // Starts the idle timer too, so a model that was warmed up but never queried is still
        // dropped.
        self->scheduleUnload();
    });
}

// Only restarts the idle countdown; without a loaded model it does nothing and starts no load.
void QueuedLanguageModelService::keepLoaded() {
    if (!loaded_.load(std::memory_order_relaxed)) return;
    queue_.post([self = shared_from_this()] { self->scheduleUnload(); });
}

void QueuedLanguageModelService::unload() {
    // The model is freed in a queue job, so it may still be loaded when this call returns.
    queue_.post([self = shared_from_this()] { self->unloadNow(); });
}

void QueuedLanguageModelService::setDirectory(std::optional<std::filesystem::path> directory) {
    {
        std::lock_guard guard(directoryLock_);
        directory_ = std::move(directory);
    }
    failed_.store(false, std::memory_order_relaxed);
    // loadIfNeeded returns a model it already has without looking at the folder, so the old one
    // must go before the next query can use the new folder.
    queue_.post([self = shared_from_this()] { self->unloadNow(); });
}

// Call on the queue only. The pointer stays valid until unloadNow runs; it is null when there is
// no folder, when an earlier load failed or when this one fails.
ServedLanguageModel* QueuedLanguageModelService::loadIfNeeded() {
    // Every return goes through this helper, since a loading_ flag left set would block all later
    // warm-ups.
    const auto done = [this](ServedLanguageModel* model) {
        loading_.store(false, std::memory_order_relaxed);
        return model;
    };
    if (model_) return done(model_.get());
    // The path is copied so that the lock is not held during a slow load; hasDirectory would
    // otherwise block its callers for that time.
    std::optional<std::filesystem::path> directory;
    {
        std::lock_guard guard(directoryLock_);
        directory = directory_;
    }
    if (!directory || failed_.load(std::memory_order_relaxed)) return done(nullptr);
    const double start = clock_.uptime();
    auto model = loader_(*directory);
    if (!model) {
        // The failure sticks, so later queries do not repeat a load that has just failed;
        // setDirectory clears it.
        failed_.store(true, std::memory_order_relaxed);
        Log::suggestions.error("Language model failed to load: {}", model.error().message);
        return done(nullptr);
    }
    model_ = std::move(*model);
    loaded_.store(true, std::memory_order_relaxed);
    Log::suggestions.info("Language model loaded in {}", fmt::format("{:.2f} s", clock_.uptime() - start));
    return done(model_.get());
}

void QueuedLanguageModelService::scheduleUnload() {
    // Cancels the previous timer, so the countdown runs from the latest job and not from the
    // first.
    if (unloadWork_) queue_.cancel(*unloadWork_);
    // A weak pointer keeps a pending timer from holding the service and its model alive for the
    // whole idle time.
    std::weak_ptr<QueuedLanguageModelService> weak = shared_from_this();
    unloadWork_ = queue_.postAfter(idleSeconds, [weak] {
        const auto self = weak.lock();
        if (!self) return;
        // Jobs re-arm the timer whether or not a model was there; only a real unload is worth a line.
        if (self->model_) Log::suggestions.info("Language model unloaded after idle time");
        self->unloadNow();
    });
}

// Call on the queue only. The caches go together with the model, because the next one may come
// from another folder and score differently. Clearing loaded_ sends the next scoresNow to warmUp
// instead of to a job that would find no model.
void QueuedLanguageModelService::unloadNow() {
    if (unloadWork_) queue_.cancel(*unloadWork_);
    unloadWork_.reset();
    model_.reset();
    cachedContext_.clear();
    cachedScores_.clear();
    cachedGuesses_.reset();
    loaded_.store(false, std::memory_order_relaxed);
}

// Answers from the cache where possible and asks the model only for the rest. The cache covers a
// single context, so a new context empties it.
Result<std::map<std::u16string, double>> QueuedLanguageModelService::scores(ServedLanguageModel& model,
                                                                            std::u16string_view context,
                                                                            const std::vector<std::u16string>& words) {
    if (context != cachedContext_) {
        cachedContext_.assign(context);
        cachedScores_.clear();
    }
    // Each word is asked for once, even when the list repeats it. With "a" cached and the words a,
    // b, b, only b goes to the model.
    std::vector<std::u16string> missing;
    for (const auto& word : words)
        if (!cachedScores_.contains(word) && std::find(missing.begin(), missing.end(), word) == missing.end())
            missing.push_back(word);
    if (!missing.empty()) {
        auto answer = model.scores(context, missing);
        // On failure nothing is stored for the missing words, so they are asked for again next
        // time; scores cached earlier for this context stay.
        if (!answer) return std::unexpected(answer.error());
        for (const auto& word : missing) {
            const auto it = answer->find(word);
            // Minus infinity records that the model was asked and had no score, which saves asking
            // again. The loop below leaves such words out, so callers must expect fewer entries
            // than words.
            cachedScores_[word] = it != answer->end() ? it->second : -std::numeric_limits<double>::infinity();
        }
    }
    std::map<std::u16string, double> out;
    for (const auto& word : words)
        if (const auto it = cachedScores_.find(word); it != cachedScores_.end() && std::isfinite(it->second))
            out.insert(*it);
    return out;
}

// A thread sleeping on this kind of machine wakes up to a few milliseconds after its deadline, more when the
// model's threads keep the processors busy; the caller gives up this much before its budget so that the whole
// wait stays within it. An answer that would have come in the last moments is lost, as a later one would be.
constexpr std::chrono::steady_clock::duration wakeUpReserve = std::chrono::milliseconds(5);

std::chrono::steady_clock::time_point QueuedLanguageModelService::deadline(std::chrono::steady_clock::time_point asked,
                                                                           double timeout) {
    // The cap of one hour keeps the conversion to clock ticks within range. Zero and negative
    // timeouts give no budget at all.
    const double seconds = timeout > 0 ? std::min(timeout, 3600.0) : 0.0;  // NaN too
    const auto budget =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    // The quarter limit keeps short budgets usable: 100 ms gives up 5 ms and waits 95, while 8 ms
    // gives up 2 and waits 6.
    return asked + budget - std::min(wakeUpReserve, budget / 4);
}

template <class T>
std::optional<std::optional<T>> QueuedLanguageModelService::wait(Box<T>& box,
                                                                 std::chrono::steady_clock::time_point deadline) {
    std::unique_lock guard(box.lock);
    // The predicate covers both a job that finished before the wait began and a wake-up without a
    // signal.
    if (!box.signal.wait_until(guard, deadline, [&] { return box.done; })) return std::nullopt;
    // An empty inner value means the job ran but had no answer, unlike the empty outer value for a
    // passed deadline. The result is moved out, so a box can be waited on only once.
    return std::move(box.result);
}

std::optional<std::map<std::u16string, double>> QueuedLanguageModelService::scoresNow(
    std::u16string_view context, const std::vector<std::u16string>& words, double timeout) {
    // Taken first, so that time spent copying and posting counts against the budget.
    const auto asked = std::chrono::steady_clock::now();
    if (!loaded_.load(std::memory_order_relaxed)) {
        warmUp();
        return std::nullopt;
    }
    // On the queue itself the wait would hold up the very job it waits for, and the whole budget
    // would be lost.
    if (queue_.isCurrent()) return std::nullopt;
    auto box = std::make_shared<Box<std::map<std::u16string, double>>>();
    // The job owns copies of its input and a share of the box, because the caller may time out and
    // return before the job runs.
    queue_.post([self = shared_from_this(), box, context = std::u16string(context), words] {
        std::optional<std::map<std::u16string, double>> answer;
        // The model may have been unloaded since the check above. It is not loaded again here, as
        // the caller does not wait for a load.
        if (self->model_) answer = attempt(self->scores(*self->model_, context, words));
        self->scheduleUnload();
        box->finish(std::move(answer));
    });
    auto answer = wait(*box, deadline(asked, timeout));
    if (!answer) Log::suggestions.debug("Language model was too slow for autocorrection");
    // Joins both kinds of "no answer", a passed deadline and a failed job, into one empty value.
    return answer.value_or(std::nullopt);
}

std::optional<std::map<std::u16string, double>> QueuedLanguageModelService::continuationScoresNow(
    std::u16string_view context, const std::vector<std::u16string>& continuations, double timeout, int maximumTokens) {
    const auto asked = std::chrono::steady_clock::now();
    if (!loaded_.load(std::memory_order_relaxed)) {
        warmUp();
        return std::nullopt;
    }
    if (queue_.isCurrent()) return std::nullopt;
    auto box = std::make_shared<Box<std::map<std::u16string, double>>>();
    queue_.post([self = shared_from_this(), box, context = std::u16string(context), continuations, maximumTokens] {
        std::optional<std::map<std::u16string, double>> answer;
        // Goes straight to the model, so these scores neither come from the cache of scores nor
        // enter it.
        if (self->model_)
            answer = attempt(self->model_->continuationScores(context, continuations, true, maximumTokens));
        self->scheduleUnload();
        box->finish(std::move(answer));
    });
    auto answer = wait(*box, deadline(asked, timeout));
    if (!answer) Log::suggestions.debug("Language model was too slow for a word choice");
    return answer.value_or(std::nullopt);
}

std::optional<std::vector<std::optional<std::vector<double>>>> QueuedLanguageModelService::sequenceScoresWaiting(
    const std::vector<std::u16string>& texts, double timeout) {
    const auto asked = std::chrono::steady_clock::now();
    // Needs no loaded model, only a folder without a failed load, since the job below loads the
    // model itself.
    if (!isAvailable() || queue_.isCurrent()) return std::nullopt;
    using Answer = std::vector<std::optional<std::vector<double>>>;
    auto box = std::make_shared<Box<Answer>>();
    queue_.post([self = shared_from_this(), box, texts] {
        std::optional<Answer> answer;
        // A passed deadline does not stop the load, so a later query can find the model ready.
        if (auto* model = self->loadIfNeeded()) answer = attempt(model->sequenceScores(texts));
        self->scheduleUnload();
        box->finish(std::move(answer));
    });
    return wait(*box, deadline(asked, timeout)).value_or(std::nullopt);
}

void QueuedLanguageModelService::evidence(std::u16string context, std::u16string fragment,
                                          CompletionModel::Evidence evidence, LanguageEvidence::Options options,
                                          const RussianForms& forms, EvidenceCompletion completion) {
    // fetch_add returns the old value, hence the + 1. nextWords draws from the same counter, so a
    // newer request of either kind supersedes this one.
    const std::uint64_t number = latestRequest_.fetch_add(1, std::memory_order_relaxed) + 1;
    // Everything but forms is moved or copied into the job. forms is held by reference and must
    // stay alive until the job has run.
    queue_.post([self = shared_from_this(), number, context = std::move(context), fragment = std::move(fragment),
                 evidence = std::move(evidence), options, &forms, completion = std::move(completion)]() mutable {
        std::optional<LanguageEvidence::Result> answer;
        ServedLanguageModel* model = nullptr;
        // Checked once, when the job starts: a request overtaken while still waiting costs no
        // model work, but one already running completes and delivers its answer.
        if (number == self->latestRequest_.load(std::memory_order_relaxed)) model = self->loadIfNeeded();
        if (model) {
            auto collected = LanguageEvidence::collect(
                evidence, fragment, options,
                [&](const std::vector<std::u16string>& texts) { return self->scores(*model, context, texts); },
                [&](std::u16string_view typed) {
                    return model->completions(context, typed, completionCount, completionWidth, completionDepth);
                },
                [&](std::u16string_view word) { return forms.forms(word); },
                [&](std::u16string_view word, double minimum) {
                    return model->phrase(context, word, phraseWords, minimum);
                });
            answer = attempt(std::move(collected));
        }
        self->scheduleUnload();
        // Posted whatever happened above, so a superseded or failed request also gets its
        // callback, with an empty answer.
        self->main_.post([completion = std::move(completion), answer = std::move(answer)]() mutable {
            completion(std::move(answer));
        });
    });
}

std::optional<std::vector<LanguageModel::Guess>> QueuedLanguageModelService::guesses(
    ServedLanguageModel& model, const std::u16string& context, std::optional<double> phraseProbability) {
    // Holds the answer for one context, the last that succeeded.
    if (cachedGuesses_ && cachedGuesses_->first == context) return cachedGuesses_->second;
    auto found = attempt(model.nextWords(context, nextWordCount, nextWordDepth));
    if (!found) return std::nullopt;
    // Only the first guess is extended by a phrase. If that step fails, the guesses are still
    // returned and cached without it.
    if (phraseProbability && !found->empty())
        if (auto words = attempt(model.phrase(context, found->front().word, phraseWords, *phraseProbability)))
            found->front().continuation = std::move(*words);
    cachedGuesses_.emplace(context, *found);
    return found;
}

void QueuedLanguageModelService::nextWords(std::u16string context, std::optional<double> phraseProbability,
                                           GuessesCompletion completion) {
    const std::uint64_t number = latestRequest_.fetch_add(1, std::memory_order_relaxed) + 1;
    queue_.post([self = shared_from_this(), number, context = std::move(context), phraseProbability,
                 completion = std::move(completion)]() mutable {
        std::optional<std::vector<LanguageModel::Guess>> answer;
        // A superseded request skips both the load and the computation, and its completion then
        // receives an empty answer.
        if (number == self->latestRequest_.load(std::memory_order_relaxed))
            if (auto* model = self->loadIfNeeded()) answer = self->guesses(*model, context, phraseProbability);
        self->scheduleUnload();
        self->main_.post([completion = std::move(completion), answer = std::move(answer)]() mutable {
            completion(std::move(answer));
        });
    });
}

}  // namespace tekstush
