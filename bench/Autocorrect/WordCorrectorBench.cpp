// Word-end correction, target p99 ≤ 2 ms without the language model, over 20,000 words: the hand-written
// sentences and typos of the quality check, typed in turn with the two words before each as context.
// Timed per word: building the spelling source and the corrector's answer. The figure that counts is the
// one with Hunspell and the shipped word lists. The second run is the corrector's own cost: a speller in
// memory that knows the shipped frequent words and suggests nothing (it never sees the fixture's words).

#include "Core/Autocorrect/AutocorrectRules.h"
#include "Core/Autocorrect/ExtraWords.h"
#include "Core/Autocorrect/SpellingChoices.h"
#include "Core/Autocorrect/SystemSpelling.h"
#include "Core/Autocorrect/WordCorrectorStages.h"
#include "Core/Autocorrect/YoDictionary.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Text.h"
#include "Core/LayoutSwitch/LayoutCorrector.h"
#include "Core/Morphology/RussianMorphology.h"
#include "Platform/Fake/FakeKeyboardLayout.h"
#include "Platform/Fake/FakeSpellChecker.h"

#if TEKSTUSH_HAVE_LINUX_LAYER
#include "Platform/Linux/HunspellSpellChecker.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace tekstush {
namespace {

constexpr std::size_t wordCount = 20000;

struct Word {
    std::vector<TypedKey> keys, previous, earlier;
    const KeyboardLayoutMap* layout = nullptr;
    const KeyboardLayoutMap* previousLayout = nullptr;
    bool hasPrevious = false, hasEarlier = false;
};

struct Setup {
    KeyboardLayoutMap us, russian;
    std::vector<Word> words;
};

std::vector<std::u16string> fixtureLines(const char* name, bool wholeLines = false) {
    const auto data = readFile(std::string(TEKSTUSH_FIXTURES_DIR "/Autocorrect/") + name, 1u << 20);
    std::vector<std::u16string> out;
    const std::u16string text = utf16(data.value_or(""));
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == u'#') continue;
        if (const std::size_t tab = line.find(u'\t'); tab != std::u16string::npos && !wholeLines) line.resize(tab);
        out.push_back(std::move(line));
    }
    return out;
}

const Setup& setup() {
    static const Setup s = [] {
        FakeKeyboardLayout keyboard = FakeKeyboardLayout::usAndRussian();
        Setup out{*makeLayout(keyboard, keyboard.sources()[0]), *makeLayout(keyboard, keyboard.sources()[1]), {}};
        std::vector<std::u16string> lines;
        for (const char* name : {"CorrectRussian.txt", "CorrectEnglish.txt", "Typos.tsv"})
            for (auto& line : fixtureLines(name)) lines.push_back(std::move(line));
        const auto keysOf = [&out](std::u16string_view text, const KeyboardLayoutMap*& layout) {
            bool cyrillic = false;
            for (char16_t c : text) cyrillic = cyrillic || (c >= 0x400 && c <= 0x4FF);
            layout = cyrillic ? &out.russian : &out.us;
            std::vector<TypedKey> keys;
            for (const KeyStroke& stroke : layout->strokes(text)) keys.push_back({stroke.keyCode, stroke.shift, false});
            return keys;
        };
        for (std::size_t i = 0; out.words.size() < wordCount && !lines.empty(); i = (i + 1) % lines.size()) {
            std::vector<std::u16string> tokens;
            std::size_t start = 0;
            const std::u16string& line = lines[i];
            while (start < line.size()) {
                std::size_t end = line.find(u' ', start);
                if (end == std::u16string::npos) end = line.size();
                if (end > start) tokens.push_back(line.substr(start, end - start));
                start = end + 1;
            }
            for (std::size_t t = 0; t < tokens.size() && out.words.size() < wordCount; ++t) {
                Word word;
                word.keys = keysOf(tokens[t], word.layout);
                if (t >= 1) {
                    word.previous = keysOf(tokens[t - 1], word.previousLayout);
                    word.hasPrevious = true;
                }
                if (t >= 2) {
                    const KeyboardLayoutMap* ignored = nullptr;
                    word.earlier = keysOf(tokens[t - 2], ignored);
                    word.hasEarlier = true;
                }
                out.words.push_back(std::move(word));
            }
        }
        return out;
    }();
    return s;
}

void timeCorrections(benchmark::State& state, const SystemSpelling& spelling) {
    const Setup& s = setup();
    const AutocorrectRules rules;
    const SpellingChoices::Services services{
        &spelling, &YoDictionary::bundled(), &YoDictionary::homographs(), nullptr, false, {}};
    std::vector<double> micros(s.words.size());
    std::size_t corrections = 0;
    for (auto _ : state) {
        corrections = 0;
        for (std::size_t i = 0; i < s.words.size(); ++i) {
            const Word& w = s.words[i];
            const auto* previous = w.hasPrevious ? &w.previous : nullptr;
            const auto* earlier = w.hasEarlier ? &w.earlier : nullptr;
            const auto begin = std::chrono::steady_clock::now();
            const SpellingSource source =
                SpellingChoices::spelling(services, rules, previous, earlier, w.previousLayout, true);
            const auto result =
                WordCorrector::correction(w.keys, previous, earlier, w.previousLayout, true, *w.layout, rules, source);
            const auto end = std::chrono::steady_clock::now();
            corrections += result.has_value();
            micros[i] = std::chrono::duration<double, std::micro>(end - begin).count();
        }
    }
    std::sort(micros.begin(), micros.end());
    state.counters["words"] = static_cast<double>(micros.size());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["max_us"] = micros.back();
    state.counters["corrected"] = static_cast<double>(corrections);
    constexpr double targetMicros = 2000;
    state.SetLabel(micros[micros.size() * 99 / 100] <= targetMicros ? "p99 target 2 ms: met"
                                                                    : "p99 target 2 ms: MISSED");
}

#if TEKSTUSH_HAVE_LINUX_LAYER
void BM_WordEndCorrectionP99(benchmark::State& state) {
    static const SystemSpelling spelling(
        std::make_shared<HunspellSpellChecker>(HunspellSpellChecker::systemDictionaries,
                                               frequentWordTest(FrequentWords::bundled())),
        morphologyLemmas(RussianMorphology::bundled()), ExtraWords::bundled());
    timeCorrections(state, spelling);
}
BENCHMARK(BM_WordEndCorrectionP99)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

void BM_WordEndCorrectorOwnCostP99(benchmark::State& state) {
    static const SystemSpelling spelling = [] {
        auto checker = std::make_shared<FakeSpellChecker>();
        const auto data = readFile(std::filesystem::path(TEKSTUSH_RESOURCES_DIR) / "FrequentWords.txt", 8u << 20);
        const std::u16string text = utf16(data.value_or(""));
        for (std::size_t start = 0, end = 0; start < text.size(); start = end + 1) {
            end = std::min(text.find(u'\n', start), text.size());
            const std::u16string word = text.substr(start, end - start);
            if (word.empty() || word[0] == u'#') continue;
            checker->known[word[0] >= 0x400 && word[0] <= 0x4FF ? "ru" : "en"].insert(word);
        }
        return SystemSpelling(checker, {}, {});
    }();
    timeCorrections(state, spelling);
}
BENCHMARK(BM_WordEndCorrectorOwnCostP99)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tekstush
