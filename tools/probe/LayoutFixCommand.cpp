// layout-fix WORD [PREVIOUS...]: the wrong-layout decision for one word typed after the given words
// (oldest first) with the shipped model and word lists; prints the correction or "none". Latin text
// is taken as keyed in on the US layout, Cyrillic text on the Russian one. --batch reads one case a
// line from standard input: the word, a tab, the preceding words separated by spaces or tabs.
//
// Words are checked by the system speller (Hunspell with the extra words and lemmas); a build without the
// Linux layer falls back on the frequent-word list.

#include "Core/Autocorrect/ExtraWords.h"
#include "Core/Autocorrect/SystemSpelling.h"
#include "Core/Foundation/Text.h"
#include "Core/LayoutSwitch/LayoutCorrector.h"
#include "Core/Morphology/RussianMorphology.h"
#include "Platform/Fake/FakeKeyboardLayout.h"
#include "probe/Probe.h"

#include <cstdio>
#include <iostream>
#include <string>

#if TEKSTUSH_HAVE_LINUX_LAYER
#include "Platform/Linux/HunspellSpellChecker.h"
#endif

namespace tekstush {
namespace TEKSTUSH_PROBE_FILE {

struct Layouts {
    KeyboardLayoutMap us, russian;
};

Layouts makeLayouts() {
    FakeKeyboardLayout keyboard = FakeKeyboardLayout::usAndRussian();
    const auto sources = keyboard.sources();
    return {*makeLayout(keyboard, sources.at(0)), *makeLayout(keyboard, sources.at(1))};
}

std::vector<TypedKey> keys(std::u16string_view text, const KeyboardLayoutMap& layout) {
    std::vector<TypedKey> out;
    for (const KeyStroke& stroke : layout.strokes(text)) out.push_back({stroke.keyCode, stroke.shift, false});
    return out;
}

SpellingCheck makeSpellingCheck() {
#if TEKSTUSH_HAVE_LINUX_LAYER
    auto spelling = std::make_shared<SystemSpelling>(
        std::make_shared<HunspellSpellChecker>(HunspellSpellChecker::systemDictionaries,
                                               frequentWordTest(FrequentWords::bundled())),
        morphologyLemmas(RussianMorphology::bundled()), ExtraWords::bundled());
    return [spelling](const std::u16string& w, LayoutLanguage language) { return spelling->isWord(w, language); };
#else
    return [](const std::u16string& w, LayoutLanguage) {
        std::u16string folded = lowercased(w);
        for (char16_t& c : folded)
            if (c == u'ё') c = u'е';
        return FrequentWords::bundled().contains(folded);
    };
#endif
}

std::string answer(const Layouts& layouts, const std::u16string& word, const std::vector<std::u16string>& previous,
                   const SpellingCheck& isWord) {
    bool cyrillic = false;
    for (char16_t c : word) cyrillic = cyrillic || (c >= 0x400 && c <= 0x4FF);
    const KeyboardLayoutMap& from = cyrillic ? layouts.russian : layouts.us;
    const KeyboardLayoutMap& to = cyrillic ? layouts.us : layouts.russian;
    const FrequentWords& frequent = FrequentWords::bundled();
    const std::vector<TypedKey> previousKeys = previous.empty() ? std::vector<TypedKey>{} : keys(previous.back(), from);
    const auto conversion =
        LayoutCorrector::correction(keys(word, from), previous.empty() ? nullptr : &previousKeys, false, from, to, {},
                                    isWord, LayoutTrigramModel::bundled(), frequent);
    return conversion ? utf8(conversion->replacementText()) : "none";
}

std::vector<std::u16string> words(const std::string& line) {
    std::vector<std::u16string> out;
    std::string current;
    for (char c : line + ' ') {
        if (c == ' ' || c == '\t' || c == '\r') {
            if (!current.empty()) out.push_back(utf16(current));
            current.clear();
        } else {
            current += c;
        }
    }
    return out;
}

int run(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fprintf(stderr, "usage: tekstush-probe layout-fix WORD [PREVIOUS...] | --batch\n");
        return 2;
    }
    const Layouts layouts = makeLayouts();
    const SpellingCheck isWord = makeSpellingCheck();
    if (args[0] != "--batch") {
        std::vector<std::u16string> previous;
        for (std::size_t i = 1; i < args.size(); ++i) previous.push_back(utf16(args[i]));
        std::printf("%s\n", answer(layouts, utf16(args[0]), previous, isWord).c_str());
        return 0;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t tab = line.find('\t');
        const std::string word = line.substr(0, tab);
        const std::vector<std::u16string> previous =
            tab == std::string::npos ? std::vector<std::u16string>{} : words(line.substr(tab + 1));
        const std::vector<std::u16string> typed = words(word);
        std::printf("%s\n", typed.empty() ? "none" : answer(layouts, typed.front(), previous, isWord).c_str());
    }
    return 0;
}

const probe::Registration registration{"layout-fix", "WORD [PREVIOUS...] | --batch",
                                       "wrong-layout correction of a word after the given words (oldest first)", run};

}  // namespace TEKSTUSH_PROBE_FILE
}  // namespace tekstush
