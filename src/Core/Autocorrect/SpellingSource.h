#pragma once
// The look-ups through which the word corrector and its rules reach the spell checker, the dictionaries
// and the language model. The corrector only calls them; whoever builds one decides what stands behind.
// Every member answers "don't know" until it is set; `choose` and `continuations` are left empty unless
// the language model serves autocorrection.

#include "Core/Keyboard/KeyboardLayoutMap.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tekstush {

struct SpellingSource {
    using Context = std::optional<std::u16string_view>;  // the text before the word, if any
    using WordLookup = std::function<std::optional<std::u16string>(std::u16string_view word)>;

    // A known word of that language.
    std::function<bool(std::u16string_view word, LayoutLanguage language)> isWord =
        [](std::u16string_view, LayoutLanguage) { return false; };
    // The spell checker's correction of an unknown word; none for a known one.
    std::function<std::optional<std::u16string>(std::u16string_view word, Context context, LayoutLanguage language)>
        correction = [](std::u16string_view, Context, LayoutLanguage) { return std::optional<std::u16string>(); };
    // The word spelled with ё where that spelling is certain.
    WordLookup yoForm = [](std::u16string_view) { return std::optional<std::u16string>(); };
    // The Russian dictionary form.
    WordLookup lemma = [](std::u16string_view) { return std::optional<std::u16string>(); };
    // Further spell-checker candidates.
    std::function<std::vector<std::u16string>(std::u16string_view word, Context context, LayoutLanguage language)>
        guesses = [](std::u16string_view, Context, LayoutLanguage) { return std::vector<std::u16string>(); };
    // Picks among candidates with the language model; may answer the typed word itself. Optional.
    std::function<std::optional<std::u16string>(std::u16string_view typed,
                                                const std::vector<std::u16string>& candidates, LayoutLanguage language)>
        choose;
    // The ё spelling of a word valid with е and with ё.
    WordLookup yoHomograph = [](std::u16string_view) { return std::optional<std::u16string>(); };
    // Log-scores of each candidate text as the continuation of the typed sentence, the candidates
    // standing in for the given number of trailing context words; none when the model is not ready or
    // too slow. Optional.
    std::function<std::optional<std::unordered_map<std::u16string, double>>(
        std::size_t replacedWords, const std::vector<std::u16string>& candidates)>
        continuations;
};

}  // namespace tekstush
