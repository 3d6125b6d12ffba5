/*
 * Times foldWithOffsets, fold and graphemeCount on mixed-script text built before the timed loop,
 * so that only the calls are measured.
 */
#include "Core/Foundation/Text.h"

#include <benchmark/benchmark.h>

using namespace tekstush;

static void BM_FoldWithOffsets(benchmark::State& state) {
    std::u16string text;
    while (text.size() < static_cast<std::size_t>(state.range(0))) text += u"Ёлка в лесу растёт. Café au lait. ";
    for (auto _ : state) benchmark::DoNotOptimize(foldWithOffsets(text));
    // Two bytes per char16_t: the rate is of UTF-16 input at its real length, which may pass the
    // argument by part of a phrase.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_FoldWithOffsets)->Arg(1 << 10)->Arg(1 << 16);

// What a search does to a long text's every piece it reads.
static void BM_Fold(benchmark::State& state) {
    std::u16string text;
    while (text.size() < static_cast<std::size_t>(state.range(0))) text += u"Ёлка в лесу растёт. Café au lait. ";
    for (auto _ : state) benchmark::DoNotOptimize(fold(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_Fold)->Arg(1 << 16);

static void BM_GraphemeCount(benchmark::State& state) {
    // The family is one grapheme but eight units, three surrogate pairs and two joiners; 274
    // repeats of 15 units make 4,110.
    std::u16string text;
    while (text.size() < 4096) text += u"текст 👨\u200D👩\u200D👧 ";
    for (auto _ : state) benchmark::DoNotOptimize(graphemeCount(text));
}
BENCHMARK(BM_GraphemeCount);
