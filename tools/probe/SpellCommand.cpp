// spell WORD [CONTEXT...]: what the spelling sources say of a word typed after the given context:
// known or not, the correction, the ranked candidates with their scores and slip costs, and the Russian
// lemma, through Hunspell with the extra words and the candidates of the shipped frequency dictionary.
// spell --batch [--bare]: one word a line on standard input, printed back with "known" or "unknown"
// (--bare: Hunspell alone, without the extra words and lemmas).

#include "probe/Probe.h"

#include "Core/Autocorrect/ExtraWords.h"
#include "Core/Autocorrect/SpellingCandidates.h"
#include "Core/Autocorrect/SystemSpelling.h"
#include "Core/Autocorrect/WordCorrector.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Text.h"
#include "Core/LayoutSwitch/LayoutCorrector.h"
#include "Core/Morphology/RussianMorphology.h"
#include "Core/Suggestions/FrequencyDictionary.h"

#include <cstdio>
#include <iostream>

#if TEKSTUSH_HAVE_LINUX_LAYER
#include "Platform/Linux/HunspellSpellChecker.h"
#endif

namespace tekstush {
namespace TEKSTUSH_PROBE_FILE {

#if TEKSTUSH_HAVE_LINUX_LAYER
LayoutLanguage languageOf(std::u16string_view word) {
    return WordCorrector::language(word).value_or(LayoutLanguage::english);
}

int run(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fprintf(stderr, "usage: tekstush-probe spell WORD [CONTEXT...] | --batch [--bare]\n");
        return 2;
    }
    const bool bare = args.size() > 1 && args[0] == "--batch" && args[1] == "--bare";
    SystemSpelling spelling(std::make_shared<HunspellSpellChecker>(),
                            bare ? LemmaTagger{} : morphologyLemmas(RussianMorphology::bundled()),
                            bare ? std::vector<std::u16string>{} : ExtraWords::bundled());
    if (args[0] == "--batch") {
        std::string line;
        while (std::getline(std::cin, line)) {
            const std::u16string word = utf16(line);
            if (word.empty()) continue;
            std::printf("%s\t%s\n", line.c_str(), spelling.isWord(word, languageOf(word)) ? "known" : "unknown");
        }
        return 0;
    }
    ManualQueue queue;
    spelling.buildCandidates(queue, FrequencyDictionary::bundled(), &RussianMorphology::bundled());
    queue.runUntilIdle();
    const std::u16string word = utf16(args[0]);
    const LayoutLanguage language = languageOf(word);
    std::optional<std::u16string> context;
    std::vector<std::u16string> contextWords;
    for (std::size_t i = 1; i < args.size(); ++i) {
        context = (context ? *context + u" " : u"") + utf16(args[i]);
        contextWords.push_back(utf16(args[i]));
    }
    std::printf("language: %s\n", SystemSpelling::code(language));
    std::printf("known: %s\n", spelling.isWord(word, language) ? "yes" : "no");
    const auto correction = spelling.correction(word, context, language);
    std::printf("correction: %s\n", correction ? utf8(*correction).c_str() : "none");
    std::printf("candidates:\n");
    const auto known = [&](std::u16string_view w) { return spelling.isWord(w, language); };
    const auto ranked = spelling.candidates()->guesses(word, contextWords, language, known);
    for (std::size_t i = 0; i < ranked.size() && i < 12; ++i)
        std::printf("  %s\tscore %.2f\tslip %.2f\n", utf8(ranked[i].text).c_str(), ranked[i].score, ranked[i].cost);
    const auto lemma = spelling.lemma(word);
    std::printf("lemma: %s\n", lemma ? utf8(*lemma).c_str() : "none");
    return 0;
}
#else
int run(const std::vector<std::string>&) {
    std::fprintf(stderr, "spell needs the Linux layer (Hunspell): build with TEKSTUSH_BUILD_APP\n");
    return 1;
}
#endif

const probe::Registration registration{"spell", "WORD [CONTEXT...] | --batch [--bare]",
                                       "spelling of a word through Hunspell: known, correction, guesses, lemma", run};

}  // namespace TEKSTUSH_PROBE_FILE
}  // namespace tekstush
