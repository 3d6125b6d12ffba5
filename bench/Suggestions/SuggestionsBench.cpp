/*
 * Times single operations on a learned vocabulary (snapshot, learning, prefix lookup, saving,
 * loading) and on the frequency dictionary (parsing, prefix scan). The vocabulary benchmarks share
 * one large vocabulary of made-up words, built on first use and before that benchmark's timed loop
 * starts. They only read it; the one that learns works on its own copy. The dictionary benchmarks
 * use the real word list instead.
 */
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/Resources.h"
#include "Core/Suggestions/FrequencyDictionary.h"
#include "Core/Suggestions/LearnedVocabulary.h"
#include "Core/Suggestions/SuggestionText.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace tekstush;

namespace {

const LearnedVocabulary::Acceptance everything = [](const std::u16string&, LayoutLanguage) { return true; };

// Writes n in base 20, lowest digit first, one two-letter part per digit: 45 gives digits 5 and 2,
// so "стми". Different numbers give different words, and n below 24,000 takes at most four parts.
std::u16string syllables(std::size_t n) {
    static const char16_t* parts[] = {u"ка", u"ло", u"ми", u"ну", u"ре", u"ст", u"во", u"за", u"пе", u"ты",
                                      u"да", u"го", u"ши", u"че", u"бу", u"жи", u"ль", u"ой", u"ар", u"ен"};
    std::u16string word;
    // The test comes last so that 0 still yields a word, "ка".
    do {
        word += parts[n % 20];
        n /= 20;
    } while (n);
    return word;
}

// A vocabulary at its caps: 20,000 words, about 50,000 pairs, 4,000 phrases and 40,000 candidates,
// learned from sentences of five words, each typed twice so its phrases are promoted.
const LearnedVocabulary& fullVocabulary() {
    static const LearnedVocabulary vocabulary = [] {
        LearnedVocabulary v;
        // The fixed seed repeats the same sentences in every run, which keeps results comparable.
        std::mt19937 random(11);
        std::int64_t day = 9000;
        std::size_t sentence = 0;
        // All four counts must reach their floors before the loop ends, so a floor set above what
        // the vocabulary can hold would hang the benchmark.
        while (v.wordCount() < 17500 || v.pairCount() < 44000 || v.phraseCount() < 3500 || v.candidateCount() < 35000) {
            std::vector<std::u16string> words;
            for (int i = 0; i < 5; ++i) words.push_back(syllables(random() % 24000));
            // Sentences 0, 4, 8 and so on are learned twice in a row, the rest once.
            for (int repeat = 0; repeat < (sentence % 4 == 0 ? 2 : 1); ++repeat) {
                std::vector<std::u16string> after;
                for (const auto& w : words) {
                    // The word is learned before it joins `after`, so it sees only the words
                    // preceding it in its sentence.
                    v.learn(w, after, day, everything);
                    after.push_back(w);
                }
            }
            if (++sentence % 2000 == 0) ++day;
        }
        return v;
    }();
    return vocabulary;
}

}  // namespace

// What every suggestion request pays: a snapshot of the live vocabulary (target: 5 µs at most).
static void BM_VocabularySnapshot(benchmark::State& state) {
    const LearnedVocabulary& live = fullVocabulary();
    for (auto _ : state) {
        LearnedVocabulary snapshot = live;
        benchmark::DoNotOptimize(snapshot);
    }
    state.counters["words"] = static_cast<double>(live.wordCount());
    state.counters["pairs"] = static_cast<double>(live.pairCount());
    state.counters["phrases"] = static_cast<double>(live.phraseCount());
}
BENCHMARK(BM_VocabularySnapshot);

// A word learned while a reader holds a snapshot: the shards it touches are copied.
static void BM_VocabularyLearnAfterSnapshot(benchmark::State& state) {
    LearnedVocabulary live = fullVocabulary();
    std::size_t n = 0;
    for (auto _ : state) {
        // The snapshot must outlive the learn call, or there would be no reader to force the
        // copying; taking and dropping it is timed too.
        const LearnedVocabulary snapshot = live;
        live.learn(syllables(n % 24000), {syllables((n + 7) % 24000)}, 9100, everything);
        ++n;
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_VocabularyLearnAfterSnapshot)->Unit(benchmark::kMicrosecond);

// "кал" is "ка" plus half of "ло" or "ль", so it matches at most 120 of the 24,000 possible words.
static void BM_VocabularyPrefixLookup(benchmark::State& state) {
    const LearnedVocabulary& live = fullVocabulary();
    for (auto _ : state) benchmark::DoNotOptimize(live.words(u"кал"));
}
BENCHMARK(BM_VocabularyPrefixLookup);

static void BM_VocabularySave(benchmark::State& state) {
    const LearnedVocabulary& live = fullVocabulary();
    std::size_t bytes = 0;
    for (auto _ : state) bytes = live.encoded()->size();
    state.counters["fileMB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_VocabularySave)->Unit(benchmark::kMillisecond);

// Encoding happens once, untimed; each iteration covers both the JSON parse and the rebuilding of
// the vocabulary.
static void BM_VocabularyLoad(benchmark::State& state) {
    const std::string bytes = *fullVocabulary().encoded();
    for (auto _ : state) benchmark::DoNotOptimize(LearnedVocabulary::fromJson(*parseJson(bytes)));
}
BENCHMARK(BM_VocabularyLoad)->Unit(benchmark::kMillisecond);

static void BM_FrequencyDictionaryLoad(benchmark::State& state) {
    const auto text = readFile(resourceFile("FrequencyDictionary.txt"), 64u << 20).value_or("");
    for (auto _ : state) benchmark::DoNotOptimize(FrequencyDictionary::parse(text));
    state.counters["fileMB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_FrequencyDictionaryLoad)->Unit(benchmark::kMillisecond);

// The dictionary's part of one keystroke: the prefix range and the weight of every entry in it.
static void BM_FrequencyDictionaryPrefix(benchmark::State& state) {
    const auto* table = FrequencyDictionary::bundled().table(LayoutLanguage::russian);
    if (!table) {
        state.SkipWithError("no dictionary");
        return;
    }
    for (auto _ : state) {
        // Folding the typed prefix is part of the measured cost. The range is half-open: `hi` is
        // not read.
        const auto range = table->range(SuggestionText::fold(u"При"));
        float mass = 0;
        for (std::size_t i = range.lo; i < range.hi; ++i) mass += table->weights[i];
        // Using the sum keeps the compiler from dropping the loop over the weights.
        benchmark::DoNotOptimize(mass);
    }
}
BENCHMARK(BM_FrequencyDictionaryPrefix);
