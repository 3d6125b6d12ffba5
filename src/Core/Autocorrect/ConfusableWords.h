#pragma once
// Typos that make real words, which no spell checker catches: тоже for то же, учиться for учится,
// все for всё. The confusable forms of a word or a pair of words, and the choice among them by
// language-model scores of each form as the sentence's continuation.

#include "Core/Autocorrect/SpellingSource.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tekstush {

struct AutocorrectRules;

namespace ConfusableWords {

struct SpacingPair {
    std::u16string_view merged;
    std::u16string_view split;
};
const std::vector<SpacingPair>& spacingPairs();
// Folded merged form → split form as written, and folded split form → merged form.
const std::unordered_map<std::u16string, std::u16string>& merged();
const std::unordered_map<std::u16string, std::u16string>& split();
// The forms of самый, after which тоже is always то же.
const std::unordered_set<std::u16string>& samyForms();

struct Confusion {
    enum class Kind { reflexive, spacing, yo };
    Kind kind = Kind::spacing;
    std::vector<std::u16string> alternatives;

    bool operator==(const Confusion&) const = default;
};

// How much better an alternative must score than the typed form to replace it.
double requiredAdvantage(Confusion::Kind kind);

// -ться for -тся and back, in the word's letter case.
std::optional<std::u16string> reflexivePair(std::u16string_view word);

using WordTest = std::function<bool(std::u16string_view word)>;
using FormLookup = std::function<std::optional<std::u16string>(std::u16string_view word)>;

// `isWord` answers for Russian; `yoForm` gives the ё spelling of a homograph.
std::optional<Confusion> confusion(const std::vector<std::u16string>& words, const WordTest& isWord,
                                   const FormLookup& yoForm);

// тоже before a form of самый is то же whatever the model says.
std::optional<std::u16string> certainFix(std::u16string_view previous, std::u16string_view next);

// The typed form, or the best-scored alternative when it wins by the kind's advantage.
std::u16string choose(const std::u16string& typed, const Confusion& confusion,
                      const std::map<std::u16string, double>& scores);

}  // namespace ConfusableWords

namespace WordCorrector {

struct WordChoice {
    std::u16string text;             // replaces the span
    std::size_t precedingWords = 0;  // words before the current one that the span covers

    bool operator==(const WordChoice&) const = default;
};

using ContinuationScorer = decltype(SpellingSource::continuations);

// Weighs one or two consecutive typed tokens against their confusable forms; `right` is the text typed
// after them ("" when nothing follows yet).
std::optional<std::u16string> choose(const std::vector<std::u16string>& words, std::u16string_view right,
                                     const AutocorrectRules& rules, const SpellingSource& spelling,
                                     const ContinuationScorer& score);

// The word choice at a word end; `current` is the corrected or typed token, `endsText` that no Space
// followed it.
std::optional<WordChoice> wordChoice(const std::u16string& current, const std::optional<std::u16string>& previous,
                                     const std::optional<std::u16string>& earlier, bool endsText,
                                     const AutocorrectRules& rules, const SpellingSource& spelling);

}  // namespace WordCorrector
}  // namespace tekstush
