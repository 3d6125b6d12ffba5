#pragma once
// Which whole words complete a typed fragment. The evidence gathers, for every word that could, what each
// source knows of it (dictionary, learned vocabulary, document, spell checker, language model, Russian
// agreement); the scoring turns each word's evidence into a probability with a logistic model, picks what
// is shown and credits each proposal to the source that weighed most. Pure functions; the main thread
// builds the evidence, the language-model queue reads a copy of it.

#include "Core/Morphology/RussianAgreement.h"
#include "Core/Suggestions/SuggestionSources.h"
#include "Core/Suggestions/SuggestionText.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tekstush::CompletionModel {

struct Evidence {
    struct Word {
        std::u16string key;
        std::u16string word;  // as the source that found it first wrote it
        std::optional<std::u16string> personalWord;
        double dictionary = 0;
        double learned = 0;
        std::int64_t learnedCount = 0;
        double document = 0;
        std::optional<int> systemRank;
        int systemTopStreak = 0;
        RussianAgreement::Verdict agreement = RussianAgreement::Verdict::unknown;
        std::optional<double> languageScore;
        bool isSuggestible = false;
        bool isTrusted = true;
        bool operator==(const Word&) const = default;
    };

    std::map<std::u16string, Word> words;  // by key
    double dictionaryMass = 0;
    double disagreeingDictionaryMass = 0;
    double learnedMass = 0;
    double documentMass = 0;
    bool systemKeepsTyped = false;
    bool hasLanguageModel = false;
    int letters = 0;
    int fragmentLength = 0;

    // Records the model's scores of the words it has entries for.
    void attachLanguageScores(const LanguageScores& scores);
};

struct Candidate {
    std::u16string key;
    std::u16string word;  // to complete to
    double probability = 0;
    SuggestionSource source = SuggestionSource::dictionary;
    bool operator==(const Candidate&) const = default;
};

// The model's view of the whole candidate set.
struct LanguageFeatures {
    std::map<std::u16string, double> shares;  // softmax of the scores
    double best = -30;

    LanguageFeatures() = default;
    explicit LanguageFeatures(const std::vector<const Evidence::Word*>& words);
};

inline constexpr std::size_t featureCount = 25, languageFeatureCount = 3;
extern const std::array<std::string_view, featureCount> featureNames;
extern const std::array<std::string_view, languageFeatureCount> languageFeatureNames;
extern const std::vector<double> weights;
extern const std::vector<double> weightsWithLanguageModel;

// None when the fragment is no word fragment of the context's language or has too few letters. `system`
// is the spell checker's completion list, best first; `previousSystemTop` the key of its top completion at
// the previous update, top for `systemTopStreak` updates in a row.
std::optional<Evidence> evidence(const SuggestionContext& context, const SuggestionSources& sources,
                                 const std::optional<std::vector<std::u16string>>& system,
                                 const std::optional<std::u16string>& previousSystemTop, int systemTopStreak);
// For the language model: the text to score of each trusted word, by key.
std::map<std::u16string, std::u16string> languageTexts(const Evidence& evidence, std::u16string_view fragment);
// One deletion, swap, substitution or insertion away from a word of weight 200 or more.
bool isOneEditAway(std::u16string_view word, const FrequencyDictionary::Table& table, LayoutLanguage language);

// Every suggestible, trusted, unblocked word with its probability and source, best first. `weights`
// replaces the built-in table when given.
std::vector<Candidate> candidates(const Evidence& evidence, const std::unordered_set<std::u16string>& blockedWords,
                                  const std::vector<double>* weights = nullptr);
// The proposals to show, best first; empty when none is good enough.
std::vector<Candidate> shown(const std::vector<Candidate>& candidates, const Parameters& parameters);

std::vector<double> features(const Evidence::Word& word, const Evidence& evidence,
                             const std::optional<std::u16string>& topDictionary, const LanguageFeatures* language);
LanguageFeatures languageFeatures(const Evidence& evidence);
std::optional<std::u16string> topDictionaryKey(const std::vector<const Evidence::Word*>& words);
SuggestionSource source(const Evidence::Word& word, const std::vector<double>& features,
                        const std::vector<double>& weights);

}  // namespace tekstush::CompletionModel
