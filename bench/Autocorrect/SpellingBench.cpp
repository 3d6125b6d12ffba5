// Known-word checks per second for Russian and English: Hunspell alone (the anchor) and through the
// spelling sources, on frequent words and as many typos of them; corrections of typos by Hunspell's own
// suggestions (the spelling sources without their candidates: what a word end cost before them; the
// word-end benchmark times the candidates); ё look-ups (heap and mapped) and the restoration of a paragraph; the parts
// of the start's spelling work (opening the dictionaries, reading their words, building the candidates); the
// candidates' guesses per word, built on the heap and mapped from their compact copy.

#include "Core/Autocorrect/ExtraWords.h"
#include "Core/Autocorrect/SpellingCandidates.h"
#include "Core/Autocorrect/SystemSpelling.h"
#include "Core/Autocorrect/YoDictionary.h"
#include "Core/Autocorrect/YoRestoration.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Text.h"
#include "Core/LayoutSwitch/LayoutCorrector.h"
#include "Core/Morphology/RussianMorphology.h"
#include "Core/Suggestions/FrequencyDictionary.h"

#if TEKSTUSH_HAVE_LINUX_LAYER
#include "Platform/Linux/HunspellSpellChecker.h"
#endif

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <unistd.h>

#include <filesystem>

namespace tekstush {
namespace {

struct Words {
    std::vector<std::u16string> russian, english;
};

// Every 7th frequent word of four letters or more, and each again with two middle letters swapped.
const Words& words() {
    static const Words all = [] {
        Words out;
        const auto data = readFile(std::filesystem::path(TEKSTUSH_RESOURCES_DIR) / "FrequentWords.txt", 8u << 20);
        std::size_t n = 0;
        std::u16string text = data ? utf16(*data) : u"";
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find(u'\n', start);
            if (end == std::u16string::npos) end = text.size();
            std::u16string word = text.substr(start, end - start);
            start = end + 1;
            if (word.size() < 4 || word[0] == u'#' || n++ % 7) continue;
            std::u16string typo = word;
            std::swap(typo[typo.size() / 2 - 1], typo[typo.size() / 2]);
            auto& list = word[0] >= 0x400 ? out.russian : out.english;
            list.push_back(word);
            list.push_back(typo);
        }
        return out;
    }();
    return all;
}

const std::vector<std::u16string>& listFor(int russian) {
    return russian ? words().russian : words().english;
}

#if TEKSTUSH_HAVE_LINUX_LAYER
std::shared_ptr<HunspellSpellChecker> checker() {
    static const auto shared = std::make_shared<HunspellSpellChecker>(HunspellSpellChecker::systemDictionaries,
                                                                      frequentWordTest(FrequentWords::bundled()));
    return shared;
}

const SystemSpelling& spelling() {
    static const SystemSpelling shared(checker(), morphologyLemmas(RussianMorphology::bundled()),
                                       ExtraWords::bundled());
    return shared;
}

void HunspellKnows(benchmark::State& state) {
    const auto& list = listFor(static_cast<int>(state.range(0)));
    const char* code = state.range(0) ? "ru" : "en";
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(checker()->knows(list[i++ % list.size()], code));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(fmt::format("{} words, half typos", list.size()));
}
BENCHMARK(HunspellKnows)->ArgName("russian")->Arg(1)->Arg(0);

void SystemSpellingIsWord(benchmark::State& state) {
    const auto& list = listFor(static_cast<int>(state.range(0)));
    const LayoutLanguage language = state.range(0) ? LayoutLanguage::russian : LayoutLanguage::english;
    spelling();
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(spelling().isWord(list[i++ % list.size()], language));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SystemSpellingIsWord)->ArgName("russian")->Arg(1)->Arg(0);

void SystemSpellingCorrection(benchmark::State& state) {
    const auto& list = listFor(static_cast<int>(state.range(0)));
    const LayoutLanguage language = state.range(0) ? LayoutLanguage::russian : LayoutLanguage::english;
    spelling();
    std::size_t i = 1;  // the typos
    for (auto _ : state) {
        benchmark::DoNotOptimize(spelling().correction(list[i % list.size()], u"и", language));
        i += 2;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SystemSpellingCorrection)->ArgName("russian")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The parts of the work every start does on the spelling queue, one at a time.
void HunspellOpen(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(HunspellSpellChecker(HunspellSpellChecker::systemDictionaries));
}
BENCHMARK(HunspellOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

void HunspellDictionaryWords(benchmark::State& state) {
    checker();
    for (auto _ : state) {
        benchmark::DoNotOptimize(checker()->dictionaryWords("ru"));
        benchmark::DoNotOptimize(checker()->dictionaryWords("en"));
    }
}
BENCHMARK(HunspellDictionaryWords)->Unit(benchmark::kMillisecond)->Iterations(3);

void SpellingCandidatesFromWords(benchmark::State& state) {
    const std::u16string russian = checker()->dictionaryWords("ru"), english = checker()->dictionaryWords("en");
    const FrequencyDictionary& frequencies = FrequencyDictionary::bundled();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            SpellingCandidates::build(frequencies, russian, english, &RussianMorphology::bundled()));
}
BENCHMARK(SpellingCandidatesFromWords)->Unit(benchmark::kMillisecond)->Iterations(3);

// The candidates as the program holds them: built on the heap, or mapped from their compact copy (made here in a
// folder of its own the first time, read at the second).
std::shared_ptr<const SpellingCandidates> candidatesFor(bool mapped) {
    static const auto sets = [] {
        const std::u16string russian = checker()->dictionaryWords("ru"), english = checker()->dictionaryWords("en");
        const FrequencyDictionary& frequencies = FrequencyDictionary::bundled();
        const auto* morphology = &RussianMorphology::bundled();
        const auto folder = std::filesystem::temp_directory_path() / ("tekstush-bench-" + std::to_string(getpid()));
        const auto compact = folder / "SpellingCandidates.compact";
        SpellingCandidates::load(frequencies, russian, english, morphology, compact);
        std::pair built{SpellingCandidates::build(frequencies, russian, english, morphology),
                        SpellingCandidates::load(frequencies, russian, english, morphology, compact)};
        std::filesystem::remove_all(folder);  // the mapping stays
        return built;
    }();
    return mapped ? sets.second : sets.first;
}

// The per-word cost of the candidates' look-up: every guess for a frequent word or its typo, with the word before
// as context, from the heap form and from the mapped one, the same words in the same order. The mapped form must
// cost no more per word.
void CandidateGuesses(benchmark::State& state) {
    const bool mapped = state.range(1) != 0;
    const auto candidates = candidatesFor(mapped);
    if (!candidates || candidates->isMapped() != mapped) {
        state.SkipWithError("the candidates could not be made");
        return;
    }
    const auto& list = listFor(static_cast<int>(state.range(0)));
    const LayoutLanguage language = state.range(0) ? LayoutLanguage::russian : LayoutLanguage::english;
    const std::u16string before[] = {language == LayoutLanguage::russian ? u"интересную" : u"the"};
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(candidates->guesses(list[i++ % list.size()], before, language));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(fmt::format("{}, {} words, half typos", mapped ? "mapped" : "heap", list.size()));
}
BENCHMARK(CandidateGuesses)->ArgNames({"russian", "mapped"})->ArgsProduct({{1, 0}, {0, 1}});
#endif

// The ё look-up per word, from the list read onto the heap and from its mapped compact copy (the program's own, in
// its cache folder), the same words in the same order. The mapped form must cost no more per word.
void YoForm(benchmark::State& state) {
    const bool mapped = state.range(0) != 0;
    static const YoDictionary heap = YoDictionary::resource("YoWords");
    const YoDictionary& dictionary = mapped ? YoDictionary::bundled() : heap;
    if (dictionary.empty() || dictionary.isMapped() != mapped) {
        state.SkipWithError("the list could not be read");
        return;
    }
    const auto& list = words().russian;
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(dictionary.yoForm(list[i++ % list.size()]));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(fmt::format("{}, {} words", mapped ? "mapped" : "heap", list.size()));
}
BENCHMARK(YoForm)->ArgName("mapped")->Arg(0)->Arg(1);

void YoRestorationOfAParagraph(benchmark::State& state) {
    const std::u16string paragraph =
        u"Елка стояла в зеленом лесу, и все еще пришел к ней ежик. Мы узнаем, чье это небо, "
        u"когда он пойдет домой и расскажет о своем путешествии. Ее четкий ответ был ясен всем.";
    YoDictionary::bundled();
    YoDictionary::homographs();
    for (auto _ : state) benchmark::DoNotOptimize(YoRestoration::prepare(paragraph));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(paragraph.size() * 2));
}
BENCHMARK(YoRestorationOfAParagraph);

void YoDictionaryLoad(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(YoDictionary::resource("YoWords"));
}
BENCHMARK(YoDictionaryLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tekstush
