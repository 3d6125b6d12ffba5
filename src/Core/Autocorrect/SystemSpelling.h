#pragma once
// The spelling sources of the typing pipeline: known-word test, contextual correction, guesses and Russian
// lemmas, over the system spell checker (with the extra words as ignored words) and a lemmatiser.

#include "Core/Keyboard/KeyboardLayoutMap.h"
#include "Platform/SpellChecker.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tekstush {

class RussianMorphology;

// A lemma and the part of the word it covers, in UTF-16 units.
struct TaggedLemma {
    std::u16string lemma;
    std::size_t location = 0;
    std::size_t length = 0;
};
using LemmaTagger = std::function<std::optional<TaggedLemma>(std::u16string_view word)>;

// Lemmas from the morphology dictionary; a word with several prefers a lemma whose initial has the
// word's letter case, so that "орла" reads as the bird and "Орла" may read as the town.
LemmaTagger morphologyLemmas(const RussianMorphology& morphology);

class FrequentWords;

// Whether a word (any case, ё or е) is on the frequent-word list: the spell checker's ranking hint.
std::function<bool(std::u16string_view word, std::string_view language)> frequentWordTest(const FrequentWords& words);

class SystemSpelling {
public:
    // Registers the extra words with the checker as ignored words.
    SystemSpelling(std::shared_ptr<SpellChecker> checker, LemmaTagger lemmas,
                   const std::vector<std::u16string>& extraWords);

    bool isWord(std::u16string_view word, LayoutLanguage language) const;
    // `context` is the text before the word, if any.
    std::optional<std::u16string> correction(std::u16string_view word, std::optional<std::u16string_view> context,
                                             LayoutLanguage language) const;
    std::vector<std::u16string> guesses(std::u16string_view word, std::optional<std::u16string_view> context,
                                        LayoutLanguage language) const;
    std::optional<std::u16string> lemma(std::u16string_view word) const;

    static const char* code(LayoutLanguage language) { return language == LayoutLanguage::russian ? "ru" : "en"; }

private:
    std::shared_ptr<SpellChecker> checker_;
    LemmaTagger lemmas_;
};

}  // namespace tekstush
