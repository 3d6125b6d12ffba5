#pragma once
// Everything one pass of the suggestions reads at one key, in one snapshot: the settings that shape the
// proposals, the shared dictionaries, the learned vocabulary, the words around the caret and, in the
// refining pass, the language model's answer. Plain values, never changed once built.

#include "Core/Keyboard/KeyboardLayoutMap.h"
#include "Core/LanguageModel/LanguageModelGuess.h"
#include "Core/Suggestions/DocumentVocabulary.h"
#include "Core/Suggestions/FrequencyDictionary.h"
#include "Core/Suggestions/LearnedVocabulary.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tekstush {

class RussianMorphology;

namespace CompletionModel {

struct Parameters {
    double threshold = 0.35;         // of the first proposal
    int maximumVariants = 3;         // proposals shown at most
    double variantThreshold = 0.15;  // of each further proposal
    int minimumLetters = 1;          // in the fragment
    bool operator==(const Parameters&) const = default;
};

}  // namespace CompletionModel

namespace LanguageEvidence {

// The words the model expects after the word whose folded form is `key`.
struct Phrase {
    std::u16string key;
    std::vector<std::u16string> continuation;
    bool operator==(const Phrase&) const = default;
};

}  // namespace LanguageEvidence

struct SuggestionOptions {
    bool completesWords = true;
    bool suggestsNextWord = true;
    CompletionModel::Parameters parameters;
    bool operator==(const SuggestionOptions&) const = default;
};

using KnownWordTest = std::function<bool(const std::u16string& key, LayoutLanguage language)>;
using LanguageScores = std::map<std::u16string, double>;

struct SuggestionSources {
    std::vector<std::u16string> phrases;  // the user's, in stored order
    std::optional<LearnedVocabulary> vocabulary;
    SuggestionOptions options;
    const FrequencyDictionary* dictionary = &FrequencyDictionary::none();
    const RussianMorphology* morphology = nullptr;
    std::optional<DocumentVocabulary> document;
    std::unordered_set<std::u16string> blockedWords;  // folded
    KnownWordTest isKnownWord;                        // none: no spell checker
    std::optional<std::int64_t> today;                // days since 2001-01-01 UTC
    std::optional<LanguageScores> languageScores;
    std::optional<LanguageScores> languageWords;
    std::optional<LanguageEvidence::Phrase> languagePhrase;
    std::optional<std::vector<LanguageModelGuess>> nextWords;
};

}  // namespace tekstush
