#pragma once
// The spelling sources of the typing pipeline: known-word test, contextual correction, guesses and Russian
// lemmas, over the system spell checker (with the extra words as ignored words) and a lemmatiser. The
// checker answers whether a word is known; corrections and guesses come from the ranked candidates
// once they are built (the checker's own suggestions take far too long at a word end), and from the
// checker itself when no candidates were ever asked for.

#include "Core/Keyboard/KeyboardLayoutMap.h"
#include "Platform/SpellChecker.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tekstush {

class FrequencyDictionary;
class RussianMorphology;
class SpellingCandidates;
class TaskQueue;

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

    // Builds the candidates on `queue` from the frequency dictionary, the checker's word lists and the
    // extra words; until they are there, corrections and guesses answer nothing rather than wait. A queue that
    // stops drops the build, and `built` does not run. Both
    // references must outlive the build. `built` runs on the queue once they are in use: the build
    // leaves tens of megabytes of freed memory behind that the program may hand back to the system.
    // With a `compactCopy` path the candidates are mapped from their compact copy there, made when missing
    // or outdated (SpellingCandidates::load); without one they are built on the heap.
    void buildCandidates(TaskQueue& queue, const FrequencyDictionary& frequencies, const RussianMorphology* morphology,
                         std::function<void()> built = {}, std::filesystem::path compactCopy = {});
    // Uses these candidates from now on.
    void useCandidates(std::shared_ptr<const SpellingCandidates> candidates);
    std::shared_ptr<const SpellingCandidates> candidates() const;

    static const char* code(LayoutLanguage language) { return language == LayoutLanguage::russian ? "ru" : "en"; }

private:
    struct Candidates;

    std::shared_ptr<SpellChecker> checker_;
    LemmaTagger lemmas_;
    std::vector<std::u16string> extraWords_;
    std::shared_ptr<Candidates> candidates_;
};

}  // namespace tekstush
