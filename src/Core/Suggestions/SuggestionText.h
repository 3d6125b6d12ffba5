#pragma once
// The small values the suggestion side speaks in: one suggestion and its source, the context of a
// key, the word rules of completion, and the sentence typed so far in the current field.

#include "Core/Foundation/Enum.h"
#include "Core/Keyboard/KeyboardLayoutMap.h"
#include "Core/Suggestions/Values/SuggestionConfidence.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

// Stored and counted by case name; the order matters (phrases first).
enum class SuggestionSource { phrase, learnedPhrase, learned, system, dictionary, document, languageModel };

inline constexpr EnumNames<SuggestionSource, 7> suggestionSourceNames{{{
    {SuggestionSource::phrase, "phrase"},
    {SuggestionSource::learnedPhrase, "learnedPhrase"},
    {SuggestionSource::learned, "learned"},
    {SuggestionSource::system, "system"},
    {SuggestionSource::dictionary, "dictionary"},
    {SuggestionSource::document, "document"},
    {SuggestionSource::languageModel, "languageModel"},
}}};

struct Suggestion {
    std::u16string typed;      // the typed text the suggestion continues; empty for a next word
    std::u16string remainder;  // what accepting it types
    SuggestionSource source = SuggestionSource::dictionary;

    bool isPhrase() const { return source == SuggestionSource::phrase || source == SuggestionSource::learnedPhrase; }
    bool operator==(const Suggestion&) const = default;
};

struct SuggestionContext {
    std::vector<std::u16string> previousWords;  // oldest first
    std::u16string fragment;                    // empty at a word boundary
    LayoutLanguage language = LayoutLanguage::english;

    // Previous words and the fragment joined by single spaces.
    std::u16string text() const;
    bool operator==(const SuggestionContext&) const = default;
};

namespace SuggestionText {

// The one comparison form of words on the suggestion side: lower case, ё and Ё as е.
std::u16string fold(std::u16string_view text);
std::size_t letterCount(std::u16string_view text);
// Letters of the language's script, single scalars, with lone joiners (- ' ’) between them and at the end.
bool isWordFragment(std::u16string_view text, LayoutLanguage language);
// The last space-separated piece has two letters or more, all upper case.
bool isTypedInCapitals(std::u16string_view text);
// What is left of `word` once `typed` is accounted for, character by character folded; upper case
// when `typed` is in capitals. None when `typed` does not start the word.
std::optional<std::u16string> remainder(std::u16string_view word, std::u16string_view typed);
// Ends in . ! ? or …, closing quotes and brackets after it allowed.
bool endsSentence(std::u16string_view word);

}  // namespace SuggestionText

// The words finished in the current field, oldest first, and the text before them.
struct TypedSentence {
    static constexpr std::size_t maximumWords = 30;
    static constexpr std::size_t maximumEarlier = 2500;  // characters

    std::vector<std::u16string> words;
    std::u16string earlier;

    TypedSentence() = default;
    TypedSentence(std::vector<std::u16string> words, std::u16string earlier);

    // Follows the window of finished words the typing pipeline tracks at every key.
    void update(const std::vector<std::u16string>& window);
    // The words after the last one that ends a sentence.
    std::vector<std::u16string> sentence() const;
    // The current sentence and the fragment, when the context's previous words end it.
    std::optional<std::u16string> text(const SuggestionContext& context) const;
    // The left context of the language model, without the last `droppingLast` words.
    std::u16string languageContext(const SuggestionContext& context, std::size_t droppingLast) const;

    bool operator==(const TypedSentence&) const = default;

private:
    void keepEarlier(std::vector<std::u16string> run);
};

}  // namespace tekstush
