/*
 * Turns the gathered evidence into a ranked list of completions. candidates() builds a feature
 * vector for a word, multiplies it with one of two weight tables and squashes the sum into a
 * probability, which a large share of the learned mass may override. source() uses the same
 * products to name the source that weighed most, and shown() cuts the sorted list by two
 * thresholds. The Feature enum, the name arrays and both weight tables share one index order, so a
 * feature added, moved or removed must change in each of them at once. Apart from constant tables
 * no state is kept.
 */
#include "Core/Foundation/Text.h"
#include "Core/Suggestions/CompletionModel.h"

#include <algorithm>
#include <cmath>

namespace tekstush::CompletionModel {
namespace {

// Stands in for a score the model did not give. It equals the default of LanguageFeatures::best
// and the divisor 30 in features(), so a missing score lands exactly on -1 there.
constexpr double missingScore = -30;

// The position of a feature in the vector and in the weight tables. The three language features
// come last, so a vector without a language model is a plain prefix of one with it.
enum Feature : std::size_t {
    bias,
    dictionaryShare,
    agreedShare,
    agrees,
    disagrees,
    systemFirst,
    systemSecond,
    systemThird,
    systemStableFirst,
    wasSystemFirst,
    learnedShare,
    logLearned,
    documentShare,
    logDocument,
    letters,
    remainder,
    noDictionary,
    dictionaryFirst,
    dictionaryAndSystemFirst,
    systemKeepsTyped,
    systemFirstThirdTime,
    systemFirstLonger,
    oneLetter,
    twoLetters,
    systemFirstByLetters,
    languageShare,
    languageFirst,
    languageLogProbability
};

double flag(bool condition) {
    return condition ? 1 : 0;
}

// The features that speak for one source, and the test whether that source knows the word at all.
struct Group {
    SuggestionSource source;
    bool (*applies)(const Evidence::Word&);
    std::vector<Feature> features;
};

// Features that belong to no single source, such as bias, letters or agreement, are in no group
// and so affect the probability but not the credit. The order of the groups settles ties: source()
// moves on only for a strictly larger contribution.
const std::vector<Group>& groups() {
    static const std::vector<Group> table{
        {SuggestionSource::dictionary,
         [](const Evidence::Word& w) { return w.dictionary > 0; },
         {dictionaryShare, agreedShare, dictionaryFirst}},
        {SuggestionSource::system,
         [](const Evidence::Word& w) { return w.systemRank.has_value(); },
         {systemFirst, systemSecond, systemThird, systemStableFirst, dictionaryAndSystemFirst, systemFirstThirdTime,
          systemFirstLonger, systemFirstByLetters}},
        {SuggestionSource::learned, [](const Evidence::Word& w) { return w.learned > 0; }, {learnedShare, logLearned}},
        {SuggestionSource::document,
         [](const Evidence::Word& w) { return w.document > 0; },
         {documentShare, logDocument}},
        {SuggestionSource::languageModel,
         [](const Evidence::Word& w) { return w.languageScore.has_value(); },
         {languageShare, languageFirst, languageLogProbability}},
    };
    return table;
}

// The pointers lead into evidence.words, so the evidence must outlive the result unchanged. The
// order is that of the map, by key.
std::vector<const Evidence::Word*> trustedWords(const Evidence& evidence, bool suggestibleOnly) {
    std::vector<const Evidence::Word*> out;
    for (const auto& [key, word] : evidence.words)
        if (word.isTrusted && (!suggestibleOnly || word.isSuggestible)) out.push_back(&word);
    return out;
}

// The learned words the user types often win on their share of the learned mass alone.
double learnedOverride(const Evidence::Word& word, const Evidence& evidence) {
    // One sighting of a word, or one typed letter, is too little for the override; 0 leaves the
    // model's probability in place.
    if (word.learnedCount < 2 || evidence.letters < 2) return 0;
    // The fewer letters typed, the more learned mass is needed. A word of 5 in a mass of 6 gets 5
    // / (6 + 3) = 0.56 after three letters and wins, but 5 / (6 + 6) = 0.42 after two, which
    // counts as 0.
    const double k = evidence.letters == 2 ? 6 : evidence.letters == 3 ? 3 : 1;
    const double d = word.learned / (evidence.learnedMass + k);
    return d >= 0.5 ? d : 0;
}

}  // namespace

const std::array<std::string_view, featureCount> featureNames{"bias",
                                                              "dictionaryShare",
                                                              "agreedShare",
                                                              "agrees",
                                                              "disagrees",
                                                              "systemFirst",
                                                              "systemSecond",
                                                              "systemThird",
                                                              "systemStableFirst",
                                                              "wasSystemFirst",
                                                              "learnedShare",
                                                              "logLearned",
                                                              "documentShare",
                                                              "logDocument",
                                                              "letters",
                                                              "remainder",
                                                              "noDictionary",
                                                              "dictionaryFirst",
                                                              "dictionaryAndSystemFirst",
                                                              "systemKeepsTyped",
                                                              "systemFirstThirdTime",
                                                              "systemFirstLonger",
                                                              "oneLetter",
                                                              "twoLetters",
                                                              "systemFirstByLetters"};
const std::array<std::string_view, languageFeatureCount> languageFeatureNames{"languageShare", "languageFirst",
                                                                              "languageLogProbability"};

// Fitted offline on typing logs; systemThird carries no weight in either table.
const std::vector<double> weights{
    -2.9725, 0.1742, 2.5625,  1.0544,  -2.7619,  // bias … disagrees
    3.5909,  1.3214, 0.0,     1.0627,  0.058,    // systemFirst … wasSystemFirst
    2.5813,  0.0682, 0.5907,  0.2947,  1.8607,   // learnedShare … letters
    -0.9507, 0.334,  0.3318,  -0.7789, -1.857,   // remainder … systemKeepsTyped
    0.4865,  1.0135, -0.5556, -0.4411, -3.4082,  // systemFirstThirdTime … systemFirstByLetters
};
// A complete table of its own, not the one above with three weights added: dictionaryShare, for
// one, weighs 1.0984 here and 0.1742 there.
const std::vector<double> weightsWithLanguageModel{
    -1.5337, 1.0984,  -0.425,  0.0195,  -1.6947,  // bias … disagrees
    0.4541,  0.2464,  0.0,     0.1922,  -0.1327,  // systemFirst … wasSystemFirst
    1.3159,  -0.3018, -0.1451, 0.1995,  1.2771,   // learnedShare … letters
    -0.353,  0.7293,  0.1336,  -0.1506, -0.1341,  // remainder … systemKeepsTyped
    -0.1542, -0.4283, -1.4571, -0.3114, -0.1608,  // systemFirstThirdTime … systemFirstByLetters
    6.0508,  -0.461,  8.2245,                     // languageShare, languageFirst, languageLogProbability
};

// Words without a score take part at -30, which leaves them next to no share beside a scored word.
LanguageFeatures::LanguageFeatures(const std::vector<const Evidence::Word*>& words) {
    std::vector<double> scores;
    for (const auto* word : words) scores.push_back(word->languageScore.value_or(missingScore));
    if (!scores.empty()) best = *std::ranges::max_element(scores);
    double sum = 0;
    // Subtracting the best score first makes the largest exponential 1, so the sum cannot
    // underflow to zero for very low scores. Scores of -2 and -3 become 1 and 0.37, hence shares
    // of 0.73 and 0.27.
    for (double& s : scores) sum += (s = std::exp(s - best));
    for (std::size_t i = 0; i < words.size(); ++i) shares[words[i]->key] = sum > 0 ? scores[i] / sum : 0;
}

// Words that may not be suggested are included: they still take their part of the softmax, which
// lowers the shares of the others.
LanguageFeatures languageFeatures(const Evidence& evidence) {
    return LanguageFeatures(trustedWords(evidence, false));
}

std::optional<std::u16string> topDictionaryKey(const std::vector<const Evidence::Word*>& words) {
    const Evidence::Word* top = nullptr;
    for (const auto* word : words) {
        if (word->dictionary <= 0) continue;
        // Equal weights go to the smaller key, so the result does not depend on the order of the
        // words.
        if (!top || word->dictionary > top->dictionary || (word->dictionary == top->dictionary && word->key < top->key))
            top = word;
    }
    if (!top) return std::nullopt;
    return top->key;
}

std::vector<double> features(const Evidence::Word& w, const Evidence& e,
                             const std::optional<std::u16string>& topDictionary, const LanguageFeatures* language) {
    std::vector<double> x(e.hasLanguageModel ? featureCount + languageFeatureCount : featureCount, 0.0);
    const int rank = w.systemRank.value_or(-1);
    // Grows by 0.1 a letter and stops at ten letters.
    const double letterShare = std::min(e.letters, 10) / 10.0;
    const bool isTop = topDictionary && *topDictionary == w.key;
    const bool isDisagreeing = w.agreement == RussianAgreement::Verdict::disagrees;
    // Disagreeing words count with 0.15 of their weight, so the mass loses 0.85 of theirs. With a
    // mass of 1000, 400 of it disagreeing, 660 remain: an agreeing word of 300 gets 0.45, a
    // disagreeing one of 200 gets 30 / 660 = 0.05.
    const double agreedMass = e.dictionaryMass - 0.85 * e.disagreeingDictionaryMass;
    x[bias] = 1;
    x[dictionaryShare] = e.dictionaryMass > 0 ? w.dictionary / e.dictionaryMass : 0;
    x[agreedShare] = agreedMass > 0 ? w.dictionary * (isDisagreeing ? 0.15 : 1) / agreedMass : 0;
    x[agrees] = flag(w.agreement == RussianAgreement::Verdict::agrees);
    x[disagrees] = flag(isDisagreeing);
    x[systemFirst] = flag(rank == 0);
    x[systemSecond] = flag(rank == 1);
    x[systemThird] = flag(rank == 2);
    x[systemStableFirst] = flag(rank == 0 && w.systemTopStreak > 0);
    // Set whatever the word's rank is now, unlike systemStableFirst, which also needs it to be
    // first still.
    x[wasSystemFirst] = flag(w.systemTopStreak > 0);
    // The 1 added to the mass avoids a division by zero and damps thin evidence: a word of 1 that
    // is the whole mass gets 0.5, not 1.
    x[learnedShare] = w.learned / (e.learnedMass + 1);
    x[logLearned] = std::log1p(w.learned);
    x[documentShare] = w.document / (e.documentMass + 1);
    x[logDocument] = std::log1p(w.document);
    x[letters] = letterShare;
    const auto keyLength = static_cast<int>(graphemeCount(w.key));
    // Measured in graphemes and capped at twelve: a key of 9 with a fragment of 3 gives 6 / 12 =
    // 0.5.
    x[remainder] = std::min(keyLength - e.fragmentLength, 12) / 12.0;
    x[noDictionary] = flag(e.dictionaryMass == 0);
    x[dictionaryFirst] = flag(isTop);
    x[dictionaryAndSystemFirst] = flag(isTop && rank == 0);
    x[systemKeepsTyped] = flag(e.systemKeepsTyped);
    // The streak flags build on systemStableFirst: a streak of 1 sets that one alone, 2 adds this
    // flag, and more than 2 adds the next one instead.
    x[systemFirstThirdTime] = flag(rank == 0 && w.systemTopStreak == 2);
    x[systemFirstLonger] = flag(rank == 0 && w.systemTopStreak > 2);
    x[oneLetter] = flag(e.letters == 1);
    x[twoLetters] = flag(e.letters == 2);
    // Its weight is negative in both tables, so first place counts for less as the fragment grows.
    // In the plain table the 3.5909 of systemFirst shrinks by 0.4 * 3.4082 = 1.36 at four letters.
    x[systemFirstByLetters] = rank == 0 ? letterShare : 0;
    if (e.hasLanguageModel) {
        const double s = w.languageScore.value_or(missingScore);
        double share = 0, best = missingScore;
        if (language) {
            if (auto it = language->shares.find(w.key); it != language->shares.end()) share = it->second;
            best = language->best;
        }
        x[languageShare] = share;
        // Exact comparison of doubles works here because best is a copy of one of the scores, not
        // a computed value.
        x[languageFirst] = flag(s == best);
        // Maps the score to the range -1 to 0: -15 gives -0.5, anything below -30 gives -1 and a
        // positive score gives 0.
        x[languageLogProbability] = s >= missingScore ? std::min(s, 0.0) / 30 : -1;
    }
    return x;
}

SuggestionSource source(const Evidence::Word& word, const std::vector<double>& x, const std::vector<double>& table) {
    std::optional<SuggestionSource> best;
    double bestContribution = 0;
    for (const Group& group : groups()) {
        if (!group.applies(word)) continue;
        double contribution = 0;
        // The bounds checks skip the language features when the vector or a replacement table ends
        // before them.
        for (Feature j : group.features)
            if (j < table.size() && j < x.size()) contribution += table[j] * x[j];
        // The first source that applies is taken even with a negative contribution, so the least
        // negative one can win.
        if (!best || contribution > bestContribution) {
            best = group.source;
            bestContribution = contribution;
        }
    }
    return best.value_or(SuggestionSource::system);
}

std::vector<Candidate> candidates(const Evidence& evidence, const std::unordered_set<std::u16string>& blockedWords,
                                  const std::vector<double>* replacement) {
    const std::vector<double>& table = replacement                 ? *replacement
                                       : evidence.hasLanguageModel ? weightsWithLanguageModel
                                                                   : weights;
    // Blocked words are still among these entries. One of them can be the top dictionary word, and
    // then no other word gets the dictionaryFirst flag.
    const auto entries = trustedWords(evidence, true);
    const auto top = topDictionaryKey(entries);
    const LanguageFeatures language = languageFeatures(evidence);
    std::vector<Candidate> out;
    for (const auto* w : entries) {
        if (blockedWords.contains(w->key)) continue;
        const auto x = features(*w, evidence, top, &language);
        double z = 0;
        for (std::size_t i = 0; i < x.size() && i < table.size(); ++i) z += x[i] * table[i];
        // The logistic function: a sum of 0 gives 0.5, a sum of 2 gives 0.88.
        const double p = 1 / (1 + std::exp(-z));
        const double q = learnedOverride(*w, evidence);
        // The user's own spelling goes before the one found first. The credit goes to the learned
        // source only when the override is strictly higher than the model's probability.
        out.push_back({w->key, w->personalWord.value_or(w->word), std::max(p, q),
                       q > p ? SuggestionSource::learned : source(*w, x, table)});
    }
    // Equal probabilities are ordered by key, which keeps the list from changing order between
    // updates.
    std::ranges::stable_sort(out, [](const Candidate& a, const Candidate& b) {
        return a.probability != b.probability ? a.probability > b.probability : a.key < b.key;
    });
    return out;
}

// Needs the list sorted best first, since the front decides whether anything is shown and the loop
// stops at the first weak variant. With thresholds of 0.5 and 0.2, probabilities of 0.6, 0.3 and
// 0.1 show two words. The front is kept even if maximumVariants is below 1.
std::vector<Candidate> shown(const std::vector<Candidate>& candidates, const Parameters& parameters) {
    if (candidates.empty() || candidates.front().probability < parameters.threshold) return {};
    std::vector<Candidate> out{candidates.front()};
    for (std::size_t i = 1; i < candidates.size() && static_cast<int>(i) < parameters.maximumVariants; ++i) {
        if (candidates[i].probability < parameters.variantThreshold) break;
        out.push_back(candidates[i]);
    }
    return out;
}

}  // namespace tekstush::CompletionModel
