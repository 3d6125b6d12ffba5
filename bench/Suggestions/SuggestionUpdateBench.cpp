// The suggestions' work on the main thread at every keystroke of a 5,000-keystroke typing trace, without
// the language model: the sources snapshot (with a learned vocabulary of 30,000 typed words, two user
// phrases and the document around the caret), the session's update and, when it asks for completion, its
// completion pass with the completion evidence and scoring (the spell checker's list left empty). The
// document is read again at every sentence start, outside the timed keystroke. Target: p99 at most 2 ms.
// Beside the wall time, the thread's own processor time per keystroke: on a busy machine the two part
// where the thread waits for a processor.

#include "Core/Morphology/RussianMorphology.h"
#include "Core/Suggestions/SuggestionSession.h"
#include "Suggestions/TypingTrace.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <time.h>

using namespace tekstush;

namespace {

struct Percentiles {
    double p50 = 0, p99 = 0, max = 0;
};

Percentiles percentiles(std::vector<double> samples) {
    if (samples.empty()) return {};
    std::ranges::sort(samples);
    const auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * samples.size()))];
    };
    return {at(0.5), at(0.99), samples.back()};
}

double threadMilliseconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

static void BM_SuggestionUpdatePerKeystroke(benchmark::State& state) {
    const auto trace = bench::typingTrace(5000, 7);
    const LearnedVocabulary vocabulary = bench::learnedVocabulary(8);
    if (trace.size() < 5000) {
        state.SkipWithError("no dictionary");
        return;
    }
    (void)RussianMorphology::bundled();
    std::vector<double> samples, processor;
    std::size_t shown = 0;
    for (auto _ : state) {
        samples.clear();
        processor.clear();
        shown = 0;
        SuggestionSession session;
        std::optional<DocumentVocabulary> document;
        for (const auto& key : trace) {
            if (key.startsWord && key.context.previousWords.empty()) document = DocumentVocabulary(key.before, u"");
            const auto start = std::chrono::steady_clock::now();
            const double startProcessor = threadMilliseconds();
            SuggestionSources sources;
            sources.phrases = {u"до свидания", u"с уважением"};
            sources.vocabulary = vocabulary;
            sources.dictionary = &FrequencyDictionary::bundled();
            sources.morphology = &RussianMorphology::bundled();
            sources.document = document;
            sources.today = 9040;
            auto update = session.update(key.context, sources);
            std::vector<Suggestion> suggestions = std::move(update.suggestions);
            if (update.needsSystem) suggestions = session.complete(key.context, sources, {});
            samples.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            processor.push_back(threadMilliseconds() - startProcessor);
            shown += suggestions.empty() ? 0 : 1;
            benchmark::DoNotOptimize(suggestions);
        }
    }
    const auto p = percentiles(samples);
    state.counters["keystrokes"] = static_cast<double>(samples.size());
    state.counters["p50_ms"] = p.p50;
    state.counters["p99_ms"] = p.p99;
    state.counters["max_ms"] = p.max;
    state.counters["cpu_p99_ms"] = percentiles(processor).p99;
    state.counters["shown_share"] = static_cast<double>(shown) / static_cast<double>(samples.size());
}
BENCHMARK(BM_SuggestionUpdatePerKeystroke)->Unit(benchmark::kMillisecond)->Iterations(3);
