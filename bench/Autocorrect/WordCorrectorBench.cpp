// Word-end correction, target p99 ≤ 2 ms without the language model, over 20,000 words of mixed Russian and
// English text: the hand-written correct sentences of the quality check typed in turn with the two words
// before each as context, every tenth word of four letters or more turned into a typo here (two letters
// swapped, one dropped, one doubled or one replaced by its keyboard neighbour). Nothing the quality check
// scores against is read. Timed per word: building the spelling source and the corrector's answer, in wall
// time (the target) and in the thread's processor time, which a busy machine disturbs less.
//
// The figure that counts is the one with Hunspell (ru_RU, en_US, en_GB), the shipped word lists and the
// spelling candidates; the first benchmark builds those candidates as the program does at start and
// prints the time (target ≤ 1 s; wall time, and the thread's processor time, which a busy machine
// disturbs less) and the resident memory they add (target ≤ 60 MB), measured after the freed memory of
// the build went back to the system as the program hands it back, and before. The last run is the
// corrector's own cost: a speller in memory that knows the shipped frequent words and suggests nothing.

#include "Core/Autocorrect/AutocorrectRules.h"
#include "Core/Autocorrect/ExtraWords.h"
#include "Core/Autocorrect/SpellingCandidates.h"
#include "Core/Autocorrect/SpellingChoices.h"
#include "Core/Autocorrect/SystemSpelling.h"
#include "Core/Autocorrect/WordCorrectorStages.h"
#include "Core/Autocorrect/YoDictionary.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Text.h"
#include "Core/LayoutSwitch/LayoutCorrector.h"
#include "Core/Morphology/RussianMorphology.h"
#include "Core/Suggestions/FrequencyDictionary.h"
#include "Platform/Fake/FakeKeyboardLayout.h"
#include "Platform/Fake/FakeSpellChecker.h"

#if TEKSTUSH_HAVE_LINUX_LAYER
#include "Platform/Linux/HunspellSpellChecker.h"
#endif

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>

namespace tekstush {
namespace {

constexpr std::size_t wordCount = 20000;
constexpr std::size_t typoEvery = 10;

struct Word {
    std::vector<TypedKey> keys, previous, earlier;
    const KeyboardLayoutMap* layout = nullptr;
    const KeyboardLayoutMap* previousLayout = nullptr;
    bool hasPrevious = false, hasEarlier = false;
};

struct Setup {
    KeyboardLayoutMap us, russian;
    std::vector<Word> words;
    std::size_t typos = 0;
};

std::vector<std::u16string> fixtureLines(const char* name) {
    const auto data = readFile(std::string(TEKSTUSH_FIXTURES_DIR "/Autocorrect/") + name, 1u << 20);
    std::vector<std::u16string> out;
    const std::u16string text = utf16(data.value_or(""));
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line[0] != u'#') out.push_back(std::move(line));
    }
    return out;
}

bool isCyrillic(char16_t c) {
    return c >= 0x400 && c <= 0x4FF;
}

// A keyboard neighbour of a letter in its row, or the letter itself when it has none there.
char16_t neighbour(char16_t c) {
    static constexpr std::u16string_view rows[] = {u"qwertyuiop",   u"asdfghjkl",   u"zxcvbnm",
                                                   u"йцукенгшщзхъ", u"фывапролджэ", u"ячсмитьбю"};
    for (std::u16string_view row : rows) {
        const std::size_t at = row.find(c);
        if (at == std::u16string_view::npos) continue;
        return at + 1 < row.size() ? row[at + 1] : row[at - 1];
    }
    return c;
}

// The word with one slip in its letters, chosen by `kind`; words of fewer than four letters stay.
std::u16string withTypo(std::u16string word, std::size_t kind) {
    std::size_t first = 0, last = word.size();
    while (first < last && !isLetter(word[first])) ++first;
    while (last > first && !isLetter(word[last - 1])) --last;
    if (last - first < 4) return word;
    const std::size_t at = first + 1 + kind % (last - first - 2);
    switch (kind % 4) {
        case 0:
            std::swap(word[at], word[at + 1]);
            break;
        case 1:
            word.erase(at, 1);
            break;
        case 2:
            word.insert(at, 1, word[at]);
            break;
        default:
            word[at] = neighbour(word[at]);
            break;
    }
    return word;
}

const Setup& setup() {
    static const Setup s = [] {
        FakeKeyboardLayout keyboard = FakeKeyboardLayout::usAndRussian();
        Setup out{*makeLayout(keyboard, keyboard.sources()[0]), *makeLayout(keyboard, keyboard.sources()[1]), {}, 0};
        // Russian and English sentences in turn: mixed text.
        const std::vector<std::u16string> russian = fixtureLines("CorrectRussian.txt");
        const std::vector<std::u16string> english = fixtureLines("CorrectEnglish.txt");
        std::vector<std::u16string> lines;
        for (std::size_t i = 0; i < std::max(russian.size(), english.size()); ++i) {
            if (i < russian.size()) lines.push_back(russian[i]);
            if (i < english.size()) lines.push_back(english[i]);
        }
        const auto keysOf = [&out](std::u16string_view text, const KeyboardLayoutMap*& layout) {
            const bool cyrillic = std::any_of(text.begin(), text.end(), isCyrillic);
            layout = cyrillic ? &out.russian : &out.us;
            std::vector<TypedKey> keys;
            for (const KeyStroke& stroke : layout->strokes(text)) keys.push_back({stroke.keyCode, stroke.shift, false});
            return keys;
        };
        std::size_t typed = 0;
        for (std::size_t i = 0; out.words.size() < wordCount && !lines.empty(); i = (i + 1) % lines.size()) {
            std::vector<std::u16string> tokens;
            std::size_t start = 0;
            const std::u16string& line = lines[i];
            while (start < line.size()) {
                std::size_t end = line.find(u' ', start);
                if (end == std::u16string::npos) end = line.size();
                if (end > start) {
                    std::u16string token = line.substr(start, end - start);
                    if (++typed % typoEvery == 0) {
                        std::u16string slipped = withTypo(token, typed / typoEvery);
                        out.typos += slipped != token;
                        token = std::move(slipped);
                    }
                    tokens.push_back(std::move(token));
                }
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

double threadCpuMicros() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) * 1e-3;
}

void timeCorrections(benchmark::State& state, const SystemSpelling& spelling) {
    const Setup& s = setup();
    const AutocorrectRules rules;
    const SpellingChoices::Services services{
        &spelling, &YoDictionary::bundled(), &YoDictionary::homographs(), nullptr, false, {}};
    std::vector<double> micros(s.words.size()), cpuMicros(s.words.size());
    std::size_t corrections = 0;
    for (auto _ : state) {
        corrections = 0;
        for (std::size_t i = 0; i < s.words.size(); ++i) {
            const Word& w = s.words[i];
            const auto* previous = w.hasPrevious ? &w.previous : nullptr;
            const auto* earlier = w.hasEarlier ? &w.earlier : nullptr;
            const double cpuBegin = threadCpuMicros();
            const auto begin = std::chrono::steady_clock::now();
            const SpellingSource source =
                SpellingChoices::spelling(services, rules, previous, earlier, w.previousLayout, true);
            const auto result =
                WordCorrector::correction(w.keys, previous, earlier, w.previousLayout, true, *w.layout, rules, source);
            const auto end = std::chrono::steady_clock::now();
            corrections += result.has_value();
            micros[i] = std::chrono::duration<double, std::micro>(end - begin).count();
            cpuMicros[i] = threadCpuMicros() - cpuBegin;
        }
    }
    std::sort(micros.begin(), micros.end());
    std::sort(cpuMicros.begin(), cpuMicros.end());
    // The thread's own processor time: what the word end costs when other programs leave the core alone.
    state.counters["cpu_p99_us"] = cpuMicros[cpuMicros.size() * 99 / 100];
    state.counters["words"] = static_cast<double>(micros.size());
    state.counters["typos"] = static_cast<double>(s.typos);
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["max_us"] = micros.back();
    state.counters["corrected"] = static_cast<double>(corrections);
    constexpr double targetMicros = 2000;
    state.SetLabel(micros[micros.size() * 99 / 100] <= targetMicros ? "p99 target 2 ms: met"
                                                                    : "p99 target 2 ms: MISSED");
}

#if TEKSTUSH_HAVE_LINUX_LAYER
double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    double size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double threadCpuSeconds() {
    return threadCpuMicros() * 1e-6;
}

struct Built {
    std::unique_ptr<SystemSpelling> spelling;
    double seconds = 0, cpuSeconds = 0, addedMegabytes = 0, untrimmedMegabytes = 0;
};

// Hunspell with both languages and the shared dictionaries loaded first; then the candidates, measured.
const Built& hunspellSpelling() {
    static const Built built = [] {
        Built out;
        FrequencyDictionary::bundled();
        RussianMorphology::bundled();
        out.spelling =
            std::make_unique<SystemSpelling>(std::make_shared<HunspellSpellChecker>(),
                                             morphologyLemmas(RussianMorphology::bundled()), ExtraWords::bundled());
        const double before = residentMegabytes();
        const auto started = std::chrono::steady_clock::now();
        const double cpuStarted = threadCpuSeconds();
        ManualQueue queue;
        // As the program does once they are built: the build's freed memory goes back to the system.
        out.spelling->buildCandidates(queue, FrequencyDictionary::bundled(), &RussianMorphology::bundled(), [&] {
            out.untrimmedMegabytes = residentMegabytes() - before;
            malloc_trim(0);
        });
        queue.runUntilIdle();
        out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        out.cpuSeconds = threadCpuSeconds() - cpuStarted;
        out.addedMegabytes = residentMegabytes() - before;
        return out;
    }();
    return built;
}

void BM_SpellingCandidatesBuild(benchmark::State& state) {
    const Built* built = nullptr;
    for (auto _ : state) built = &hunspellSpelling();
    const auto candidates = built->spelling->candidates();
    state.counters["build_s"] = built->seconds;
    state.counters["build_cpu_s"] = built->cpuSeconds;
    state.counters["rss_added_MB"] = built->addedMegabytes;
    state.counters["rss_added_before_trim_MB"] = built->untrimmedMegabytes;
    state.counters["tables_MB"] = static_cast<double>(candidates->memoryBytes()) / (1024.0 * 1024.0);
    state.counters["russian_words"] = static_cast<double>(candidates->index(LayoutLanguage::russian).size());
    state.counters["english_words"] = static_cast<double>(candidates->index(LayoutLanguage::english).size());
    state.SetLabel(std::string(built->seconds <= 1.0 ? "build target 1 s: met" : "build target 1 s: MISSED") + ", " +
                   (built->addedMegabytes <= 60 ? "memory target 60 MB: met" : "memory target 60 MB: MISSED"));
}
BENCHMARK(BM_SpellingCandidatesBuild)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WordEndCorrectionP99(benchmark::State& state) {
    timeCorrections(state, *hunspellSpelling().spelling);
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
            checker->known[isCyrillic(word[0]) ? "ru" : "en"].insert(word);
        }
        return SystemSpelling(checker, {}, {});
    }();
    timeCorrections(state, spelling);
}
BENCHMARK(BM_WordEndCorrectorOwnCostP99)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tekstush
