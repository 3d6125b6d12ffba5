#pragma once
// What the language model thinks of the word being typed: scores of the candidates the other sources found,
// new words it would type from the fragment and Russian forms of the best candidates, and the words it
// expects after the best one. Runs on the language-model queue with the model operations bound by the
// service; at most four model calls (one completion, two scorings, one phrase).

#include "Core/Foundation/Error.h"
#include "Core/Suggestions/CompletionModel.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush::LanguageEvidence {

struct Options {
    bool completions = true;
    bool forms = true;
    int maximumCompletions = 8;
    int formsOfBest = 2;
    std::optional<double> phraseProbability;  // none: no phrase
    int minimumLetters = 2;
    bool operator==(const Options&) const = default;
};

struct Result {
    LanguageScores scores;  // by the evidence word's key
    LanguageScores words;   // by the word as it is to be shown
    std::optional<Phrase> phrase;
    bool operator==(const Result&) const = default;
};

// Scores of those texts the model could score.
using Score = std::function<tekstush::Result<LanguageScores>(const std::vector<std::u16string>& texts)>;
// Whole words the model would type from the fragment, with their scores.
using Complete = std::function<tekstush::Result<LanguageScores>(std::u16string_view fragment)>;
// The word forms of a word.
using Forms = std::function<std::vector<std::u16string>(std::u16string_view word)>;
// The words likely to follow a word, each at least this probable.
using FindPhrase =
    std::function<tekstush::Result<std::vector<std::u16string>>(std::u16string_view word, double minimumProbability)>;

// Fails with the first failure of a model operation; nothing collected is returned then.
tekstush::Result<Result> collect(const CompletionModel::Evidence& evidence, std::u16string_view fragment,
                                 const Options& options, const Score& score, const Complete& complete,
                                 const Forms& forms, const FindPhrase& phrase);

}  // namespace tekstush::LanguageEvidence
