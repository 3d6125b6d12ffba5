// The suggestions and the typing road with the language model: a model folder at the published network's
// full shape (12 layers, 768 wide) with random weights and the GPT-2 tokenizer, served on its own queue
// (2 threads of CPU inference). 400 keystrokes of the typing trace arrive 60 ms apart. At each key the main
// thread updates the suggestions and, for Russian, asks the model asynchronously (the evidence of the
// fragment, or the next words at a word boundary); the answer refines the bar only while its key is still
// the latest. At each word end the autocorrection asks for word scores within 0.08 s and for continuation
// scores within 0.04 s. Target: no synchronous query keeps the caller past its budget (2 ms of scheduling
// allowed): sync_overshoot_max_ms (and its p99). Beside it, how late the same wait ends when nothing is
// asked, right after each query while the model may still work (plain_wait_overshoot_*: the machine's own
// lateness in waking a thread), the keystroke's own work, how many answers came in time, and the machine's
// load average (/proc/loadavg) when the run began and ended. Run three times: with the model's threads at the
// typing road's own priority (lowered:0), at nice 10 (lowered:1) and under the idle policy (lowered:2).

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Queue.h"
#include "Core/LanguageModel/Control/QueuedLanguageModelService.h"
#include "Core/LanguageModel/Cpu/GptRuntimes.h"
#include "Core/LanguageModel/Cpu/GptWeights.h"
#include "Core/Morphology/RussianMorphology.h"
#include "Core/Suggestions/CompletionModel.h"
#include "Core/Suggestions/RussianForms.h"
#include "Core/Suggestions/SuggestionSession.h"
#include "Platform/Linux/IdleThreadPriority.h"
#include "Platform/Linux/NiceThreadPriority.h"
#include "Suggestions/TypingTrace.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

using namespace tekstush;

namespace {

using Steady = std::chrono::steady_clock;

double since(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

const std::filesystem::path& modelFolder() {
    static const std::filesystem::path folder = [] {
        char pattern[] = "/tmp/tekstush-suggest-bench-XXXXXX";
        const std::filesystem::path path = ::mkdtemp(pattern);
        std::atexit([] { std::filesystem::remove_all(modelFolder()); });
        const auto weights = GptWeights::random(GptConfig{}, 1);
        if (!weights.write(path / LanguageModel::compiledModelName, true)) std::abort();
        const std::filesystem::path tokenizer = TEKSTUSH_FIXTURES_DIR "/LanguageModel/gpt2";
        std::filesystem::copy_file(tokenizer / "encoder.json", path / "vocab.json");
        std::filesystem::copy_file(tokenizer / "vocab.bpe", path / "merges.txt");
        return path;
    }();
    return folder;
}

// The one-minute load average.
double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double load = -1;
    in >> load;
    return load;
}

std::shared_ptr<ThreadPriority> priorityOf(std::int64_t lowered) {
    if (lowered == 1) return std::make_shared<NiceThreadPriority>();
    if (lowered == 2) return std::make_shared<IdleThreadPriority>();
    return nullptr;
}

// The service's "too slow" lines would bury the report.
class SilentLog final : public LogSink {
public:
    void write(std::string_view, LogLevel, std::string_view) override {}
};

double quantile(std::vector<double> samples, double q) {
    if (samples.empty()) return 0;
    std::ranges::sort(samples);
    return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * samples.size()))];
}

}  // namespace

static void BM_SuggestionsWithTheModel(benchmark::State& state) {
    const auto trace = bench::typingTrace(400, 7);
    ManualQueue main;
    SerialQueue queue("ru.tekstush.language-model");
    setLogSink(std::make_shared<SilentLog>());
    const double loadBefore = loadAverage();
    const auto service = QueuedLanguageModelService::create(
        modelFolder(), languageModelLoader(CpuModelRuntime::loader(2, priorityOf(state.range(0)))), queue, main,
        *SystemClock::shared(), nullptr);
    const auto loadStart = Steady::now();
    service->warmUp();
    while (!service->isLoaded() && service->isAvailable()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!service->isLoaded()) {
        state.SkipWithError("the model did not load");
        return;
    }
    const double loadSeconds = since(loadStart);
    (void)RussianForms::bundled();

    std::vector<double> updates, overshoots, idleOvershoots;
    int asked = 0, refined = 0, syncAsked = 0, syncAnswered = 0;
    for (auto _ : state) {
        SuggestionSession session;
        std::uint64_t latest = 0;
        for (std::size_t k = 0; k < trace.size(); ++k) {
            const auto& key = trace[k];
            const auto keyStart = Steady::now();
            SuggestionSources sources;
            sources.dictionary = &FrequencyDictionary::bundled();
            sources.morphology = &RussianMorphology::bundled();
            sources.today = 9040;
            auto update = session.update(key.context, sources);
            const std::uint64_t request = ++latest;
            if (update.needsSystem && key.context.language == LayoutLanguage::russian) {
                ++asked;
                const std::u16string left =
                    TypedSentence(key.context.previousWords, u"").languageContext(key.context, 0);
                const auto refine = [&, request, context = key.context](SuggestionSources answered) {
                    if (request != latest) return;  // a newer key came: dropped
                    ++refined;
                    benchmark::DoNotOptimize(session.complete(context, answered, {}));
                };
                if (!key.context.fragment.empty()) {
                    if (auto evidence = CompletionModel::evidence(key.context, sources, std::vector<std::u16string>{},
                                                                  std::nullopt, 1))
                        service->evidence(left, key.context.fragment, std::move(*evidence), {true, true, 8, 2, 0.75, 2},
                                          RussianForms::bundled(), [refine, sources](auto answer) mutable {
                                              if (!answer) return;
                                              sources.languageScores = answer->scores;
                                              sources.languageWords = answer->words;
                                              sources.languagePhrase = answer->phrase;
                                              refine(sources);
                                          });
                } else {
                    service->nextWords(left, 0.75, [refine, sources](auto guesses) mutable {
                        if (!guesses) return;
                        sources.nextWords = std::move(guesses);
                        refine(sources);
                    });
                }
            }
            updates.push_back(since(keyStart) * 1000);

            // The autocorrection at the end of a word, on the typing road.
            const bool endsWord = k + 1 < trace.size() && trace[k + 1].startsWord;
            if (endsWord && key.context.language == LayoutLanguage::russian) {
                const std::u16string left =
                    TypedSentence(key.context.previousWords, u"").languageContext(key.context, 0);
                for (const auto& [budget, continuation] : {std::pair{0.08, false}, std::pair{0.04, true}}) {
                    const auto start = Steady::now();
                    const auto answer = continuation
                                            ? service->continuationScoresNow(left, {key.context.fragment}, budget, 28)
                                            : service->scoresNow(left, {key.context.fragment}, budget);
                    overshoots.push_back((since(start) - budget) * 1000);
                    ++syncAsked;
                    syncAnswered += answer ? 1 : 0;
                    // The same wait that nobody ends: how late this machine wakes a waiter anyway.
                    std::mutex lock;
                    std::condition_variable never;
                    std::unique_lock guard(lock);
                    const auto idle = Steady::now();
                    never.wait_for(guard, std::chrono::duration<double>(budget), [] { return false; });
                    idleOvershoots.push_back((since(idle) - budget) * 1000);
                }
            }
            // The next key arrives 60 ms after this one; answers are delivered meanwhile.
            while (since(keyStart) < 0.06) {
                main.runUntilIdle();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        queue.sync([] {});
        main.runUntilIdle();
    }
    state.counters["load_s"] = loadSeconds;
    state.counters["update_p99_ms"] = quantile(updates, 0.99);
    state.counters["sync_overshoot_max_ms"] = overshoots.empty() ? 0 : *std::ranges::max_element(overshoots);
    state.counters["sync_overshoot_p99_ms"] = quantile(overshoots, 0.99);
    state.counters["plain_wait_overshoot_max_ms"] =
        idleOvershoots.empty() ? 0 : *std::ranges::max_element(idleOvershoots);
    state.counters["plain_wait_overshoot_p99_ms"] = quantile(idleOvershoots, 0.99);
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = loadAverage();
    state.counters["sync_answered_share"] = syncAsked ? static_cast<double>(syncAnswered) / syncAsked : 0;
    state.counters["refined_share"] = asked ? static_cast<double>(refined) / asked : 0;
}
BENCHMARK(BM_SuggestionsWithTheModel)
    ->ArgName("lowered")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
