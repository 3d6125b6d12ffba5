/*
 * Measures how long TextDiff::hunks takes to compare a long text with a copy in which random
 * characters were replaced. Both texts are built before the timed loop from a fixed seed.
 */
#include "Core/Text/TextDiff.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <random>

using namespace tekstush;

// A selection of the largest size the panel offers, with scattered changes as the typography run makes them.
static void BM_TextDiffHunks(benchmark::State& state) {
    const auto length = static_cast<std::size_t>(state.range(0));
    const auto changes = static_cast<std::size_t>(state.range(1));
    std::u16string old;
    while (old.size() < length) old += u"Слово за словом - текст, и ещё \"кавычки\" ... ";
    old.resize(length);
    std::u16string changed = old;
    std::mt19937 random(7);
    // Positions may repeat, so `changes` is an upper limit on the characters that differ.
    for (std::size_t i = 0; i < changes; ++i) changed[random() % changed.size()] = u"\u00A0—«»…"[random() % 5];
    for (auto _ : state) benchmark::DoNotOptimize(TextDiff::hunks(old, changed));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, as the peak of the whole process so far.
    state.counters["maxRSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_TextDiffHunks)->Args({20000, 200})->Args({20000, 2000})->Unit(benchmark::kMillisecond);
