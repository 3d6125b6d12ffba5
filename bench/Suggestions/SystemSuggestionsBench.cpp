// The system completions over Hunspell: from the request on the main thread to the answer, for every
// keystroke of a 5,000-keystroke typing trace that has a fragment, with the shipped frequency dictionary
// and the system's ru_RU, en_US and en_GB dictionaries. The checker's word list of a language is read and
// sorted once, at the first request the frequency dictionary does not fill: that one wait is `max_ms`.
// Beside the wall time, the process's processor time per request (both threads). Nothing is answered
// before the bench starts: each run makes its completions afresh.

#include "Core/Foundation/Queue.h"
#include "Core/Suggestions/SpellingCompletions.h"
#include "Platform/Linux/HunspellSpellChecker.h"
#include "Suggestions/TypingTrace.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <time.h>

using namespace tekstush;

namespace {

// The main thread's part: the answer is handed over where it is posted.
class HandOverQueue final : public TaskQueue {
public:
    void post(Task task) override { task(); }
    TaskID postAfter(double, Task task) override {
        task();
        return 0;
    }
    void cancel(TaskID) override {}
    bool isCurrent() const override { return true; }
};

double processMilliseconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double percentile(std::vector<double> samples, double q) {
    if (samples.empty()) return 0;
    std::ranges::sort(samples);
    return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * samples.size()))];
}

}  // namespace

static void BM_SystemCompletionsPerRequest(benchmark::State& state) {
    const auto trace = bench::typingTrace(5000, 7);
    auto checker = std::make_shared<HunspellSpellChecker>();
    if (trace.size() < 5000 || !checker->hasDictionary("ru") || !checker->hasDictionary("en")) {
        state.SkipWithError("no dictionary");
        return;
    }
    std::vector<double> samples, processor;
    std::size_t answered = 0;
    for (auto _ : state) {
        samples.clear();
        processor.clear();
        answered = 0;
        SpellingCompletions completions(checker, FrequencyDictionary::bundled(),
                                        std::make_shared<SerialQueue>("bench.completions"),
                                        std::make_shared<HandOverQueue>());
        for (const auto& key : trace) {
            if (key.context.fragment.empty()) continue;
            std::mutex mutex;
            std::condition_variable done;
            bool ready = false;
            std::size_t found = 0;
            const auto start = std::chrono::steady_clock::now();
            const double startProcessor = processMilliseconds();
            completions.request(key.context.text(), key.context.language, [&](std::vector<std::u16string> words) {
                std::lock_guard lock(mutex);
                found = words.size();
                ready = true;
                done.notify_one();
            });
            {
                std::unique_lock lock(mutex);
                done.wait(lock, [&] { return ready; });
            }
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            answered += found > 0 ? 1 : 0;
            samples.push_back(ms);
            processor.push_back(processMilliseconds() - startProcessor);
        }
    }
    state.counters["requests"] = static_cast<double>(samples.size());
    state.counters["p50_ms"] = percentile(samples, 0.5);
    state.counters["p99_ms"] = percentile(samples, 0.99);
    state.counters["max_ms"] = percentile(samples, 1.0);
    state.counters["cpu_p99_ms"] = percentile(processor, 0.99);
    state.counters["answered_share"] = static_cast<double>(answered) / static_cast<double>(samples.size());
}
BENCHMARK(BM_SystemCompletionsPerRequest)->Unit(benchmark::kMillisecond)->Iterations(3);
