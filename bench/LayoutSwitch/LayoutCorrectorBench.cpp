// The word-end decision, target p99 ≤ 0.2 ms without the language model, over 100,000 words: the
// frequent words typed right and typed in the wrong layout, in turn. The spelling check is a hash-set
// look-up here, so the figure is the detector's own cost.

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Text.h"
#include "Core/LayoutSwitch/LayoutCorrector.h"
#include "Platform/Fake/FakeKeyboardLayout.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <set>

using namespace tekstush;

namespace {

// Each entry of `words` pairs the keys pressed with the layout they are read through: true for
// Russian, false for US. The keys carry no letters, so one key sequence can stand in the list
// under both flags.
struct Setup {
    KeyboardLayoutMap us, russian;
    std::vector<std::pair<std::vector<TypedKey>, bool>> words;  // keys, typed on the Russian layout
    std::unordered_set<std::u16string> known;
};

std::vector<TypedKey> keysFor(std::u16string_view text, const KeyboardLayoutMap& layout) {
    std::vector<TypedKey> out;
    for (const KeyStroke& s : layout.strokes(text)) out.push_back({s.keyCode, s.shift, false});
    return out;
}

const Setup& setup() {
    // A function-local static is built once, on the first call. The benchmark makes that call
    // before its loop, so reading and parsing the list stays out of the timings.
    static const Setup s = [] {
        FakeKeyboardLayout keyboard = FakeKeyboardLayout::usAndRussian();
        Setup out{*makeLayout(keyboard, keyboard.sources()[0]), *makeLayout(keyboard, keyboard.sources()[1]), {}, {}};
        const auto text = readFile(TEKSTUSH_RESOURCES_DIR "/FrequentWords.txt", 16u << 20).value_or("");
        std::u16string all = utf16(text);
        std::size_t start = 0;
        while (start < all.size()) {
            std::size_t end = all.find(u'\n', start);
            // A last line without a newline ends at the end of the text; `start` then becomes size
            // + 1 and the loop stops.
            if (end == std::u16string::npos) end = all.size();
            const std::u16string word = all.substr(start, end - start);
            start = end + 1;
            // The empty test must come first, because the next one reads word[0].
            if (word.empty() || word[0] == u'#') continue;
            out.known.insert(word);
            // The first character alone decides the language of the whole word: U+0400 to U+04FF
            // is the Cyrillic block, so a word starting with п (U+043F) counts as Russian.
            const bool russian = word[0] >= 0x400 && word[0] <= 0x4FF;
            const KeyboardLayoutMap& home = russian ? out.russian : out.us;
            const KeyboardLayoutMap& other = russian ? out.us : out.russian;
            const auto keys = keysFor(word, home);
            out.words.emplace_back(keys, russian);   // typed right
            // The keys still come from the word's home layout; only the flag is flipped. An
            // English word thus appears as US keys read through the Russian layout.
            out.words.emplace_back(keys, !russian);  // the same keys in the wrong layout
            (void)other;
        }
        return out;
    }();
    return s;
}

void BM_WordEndDecisionP99(benchmark::State& state) {
    const Setup& s = setup();
    const LayoutTrigramModels& models = LayoutTrigramModel::bundled();
    const FrequentWords& frequent = FrequentWords::bundled();
    const SpellingCheck isWord = [&](const std::u16string& w, LayoutLanguage) {
        return s.known.contains(lowercased(w));
    };
    const std::unordered_set<std::u16string> ignored;
    constexpr std::size_t count = 100000;
    // Sized before the loop, so that storing a sample never allocates between two measured calls.
    std::vector<double> micros(count);
    std::size_t corrections = 0;
    for (auto _ : state) {
        corrections = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // Even entries are typed right and odd ones wrong, so i walks through both cases in
            // turn and starts over at the end of the list. A list of 5,000 words gives 10,000
            // entries, each measured ten times.
            const auto& [keys, russian] = s.words[i % s.words.size()];
            const KeyboardLayoutMap& from = russian ? s.russian : s.us;
            const KeyboardLayoutMap& to = russian ? s.us : s.russian;
            // The two clock readings enclose the correction call alone; picking the entry before
            // it and counting the result after it are not measured.
            const auto begin = std::chrono::steady_clock::now();
            const auto result =
                LayoutCorrector::correction(keys, nullptr, true, from, to, ignored, isWord, models, frequent);
            const auto end = std::chrono::steady_clock::now();
            corrections += result.has_value();
            micros[i] = std::chrono::duration<double, std::micro>(end - begin).count();
        }
    }
    // Sorting turns an index into a percentile: with 100,000 samples, p50 is element 50,000, p99
    // is element 99,000 and the maximum is the last.
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[count / 2];
    state.counters["p99_us"] = micros[count * 99 / 100];
    state.counters["max_us"] = micros.back();
    state.counters["corrected"] = static_cast<double>(corrections);
}
// One iteration already makes 100,000 calls, and a further one would overwrite the samples of the
// one before.
BENCHMARK(BM_WordEndDecisionP99)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TrigramScore(benchmark::State& state) {
    const LayoutTrigramModel& ru = LayoutTrigramModel::bundled().at(LayoutLanguage::russian);
    for (auto _ : state) benchmark::DoNotOptimize(ru.score(u"достопримечательность"));
}
BENCHMARK(BM_TrigramScore);

}  // namespace
