/*
 * Feeds hand-built evidence about words to CompletionModel and checks the features, probabilities,
 * credited source and shown list that come out. word() and evidence() build the input, and each
 * test then sets the counts and masses it depends on. Features are read by position, so reordering
 * them in the model breaks the indices and weight vectors used here. Several expected numbers also
 * depend on the model's present weights.
 */
#include "Core/Suggestions/CompletionModel.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tekstush {
namespace {

using CompletionModel::Candidate;
using CompletionModel::Evidence;
using Verdict = RussianAgreement::Verdict;

Evidence::Word word(std::u16string key) {
    Evidence::Word w;
    w.key = key;
    w.word = std::move(key);
    w.isSuggestible = true;
    return w;
}

// Words are filed under their own key, so a repeated key keeps the last word. std::move is just a
// cast: w.key is still intact when the map looks it up, and the assignment does the moving.
Evidence evidence(int letters, std::vector<Evidence::Word> words) {
    Evidence e;
    e.letters = letters;
    e.fragmentLength = letters;
    for (auto& w : words) e.words[w.key] = std::move(w);
    return e;
}

// The worked example: a six-character word after three letters, 60 of a dictionary mass of 100.
Evidence worked(bool ranked) {
    auto w = word(u"привет");
    w.dictionary = 60;
    w.agreement = Verdict::agrees;
    if (ranked) w.systemRank = 0;
    auto e = evidence(3, {w});
    e.dictionaryMass = 100;
    return e;
}

// With three of six letters typed, the dictionary share is 60/100 = 0.6, the letters give 3/10 =
// 0.3 and the remainder 3/12 = 0.25. Position 17 is 1 because the top key passed in is this very
// word.
TEST(CompletionScoring, TheWorkedExample) {
    const auto e = worked(true);
    const auto& w = e.words.at(u"привет");
    const auto x = CompletionModel::features(w, e, u"привет", nullptr);
    const std::vector<double> expected{1, 0.6, 0.6,  1, 0, 1, 0, 0, 0, 0, 0, 0,  0,
                                       0, 0.3, 0.25, 0, 1, 1, 0, 0, 0, 0, 0, 0.3};
    ASSERT_EQ(x.size(), expected.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(x[i], expected[i], 1e-12) << CompletionModel::featureNames[i];
    const auto candidates = CompletionModel::candidates(e, {});
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_NEAR(candidates[0].probability, 1 / (1 + std::exp(-2.165795)), 1e-9);
    EXPECT_NEAR(candidates[0].probability, 0.8971, 1e-4);
    EXPECT_EQ(candidates[0].source, SuggestionSource::dictionary) << "1.97382 against the system's 1.78954";

    // Without the system rank the weighted sum falls from 2.165795 to 0.376255. The gap, 1.78954,
    // is the system's contribution quoted above.
    const auto plain = CompletionModel::candidates(worked(false), {});
    EXPECT_NEAR(plain[0].probability, 1 / (1 + std::exp(-0.376255)), 1e-9);
    EXPECT_NEAR(plain[0].probability, 0.5930, 1e-4);
}

TEST(CompletionScoring, FeaturesOfTheOtherSources) {
    auto w = word(u"приход");
    w.learned = 4;
    w.document = 2;
    w.systemRank = 0;
    w.systemTopStreak = 3;
    w.agreement = Verdict::disagrees;
    w.dictionary = 10;
    auto e = evidence(1, {w});
    e.learnedMass = 7;
    e.documentMass = 3;
    e.dictionaryMass = 20;
    e.disagreeingDictionaryMass = 10;
    e.systemKeepsTyped = true;
    e.fragmentLength = 2;  // 20 characters of remainder are cut at 12
    // The word's key field changes, not the key it is filed under. The remainder is measured from
    // this field: the original six letters would give 4/12, the long key reaches the cap and gives
    // 1.
    e.words.begin()->second.key = u"приходящийсяприходящийся";
    const auto x = CompletionModel::features(e.words.begin()->second, e, std::nullopt, nullptr);
    // A disagreeing word keeps 0.15 of its weight and the mass loses 0.85 of its disagreeing part:
    // 10 × 0.15 = 1.5 over 20 − 8.5 = 11.5, about 0.13.
    EXPECT_NEAR(x[2], 10 * 0.15 / (20 - 8.5), 1e-12) << "agreedShare";
    EXPECT_EQ(x[4], 1) << "disagrees";
    EXPECT_EQ(x[8], 1) << "systemStableFirst";
    EXPECT_EQ(x[9], 1) << "wasSystemFirst";
    // Personal shares add one to the mass, here 4 / (7 + 1) and 2 / (3 + 1), so an empty mass does
    // not divide by zero. Raw counts enter as the logarithm of one plus the count.
    EXPECT_NEAR(x[10], 4.0 / 8, 1e-12);
    EXPECT_NEAR(x[11], std::log(5.0), 1e-12);
    EXPECT_NEAR(x[12], 2.0 / 4, 1e-12);
    EXPECT_NEAR(x[13], std::log(3.0), 1e-12);
    EXPECT_NEAR(x[14], 0.1, 1e-12);
    EXPECT_EQ(x[15], 1);
    EXPECT_EQ(x[17], 0) << "no top key given";
    EXPECT_EQ(x[19], 1);
    EXPECT_EQ(x[20], 0);
    EXPECT_EQ(x[21], 1) << "top three times or more";
    EXPECT_EQ(x[22], 1);
    EXPECT_EQ(x[23], 0);

    e.disagreeingDictionaryMass = 40;  // m = 20 − 34 < 0
    EXPECT_EQ(CompletionModel::features(e.words.begin()->second, e, std::nullopt, nullptr)[2], 0);
}

TEST(CompletionScoring, LanguageFeaturesOnlyWithTheModel) {
    auto scored = word(u"привет");
    scored.languageScore = -1;
    auto unscored = word(u"привал");
    auto shortOne = word(u"при");
    shortOne.isSuggestible = false;
    shortOne.languageScore = -1;
    auto e = evidence(3, {scored, unscored, shortOne});
    // Without the language argument the vector has 25 entries. Passing it appends three: the
    // softmax share, whether the score equals the best, and the score divided by 30.
    EXPECT_EQ(CompletionModel::features(e.words.at(u"привет"), e, std::nullopt, nullptr).size(), 25u);

    e.hasLanguageModel = true;
    const auto language = CompletionModel::languageFeatures(e);
    EXPECT_EQ(language.best, -1);
    // Scores are taken relative to the best: the two words at −1 give exp(0) each, and the
    // unscored one, counted as −30, gives exp(−29). The share checked below is therefore just
    // under one half.
    const double sum = 2 * std::exp(0.0) + std::exp(-29.0);
    EXPECT_NEAR(language.shares.at(u"привет"), 1 / sum, 1e-12) << "short words take part in the softmax";
    const auto x = CompletionModel::features(e.words.at(u"привет"), e, std::nullopt, &language);
    ASSERT_EQ(x.size(), 28u);
    EXPECT_NEAR(x[25], 1 / sum, 1e-12);
    EXPECT_EQ(x[26], 1);
    EXPECT_NEAR(x[27], -1.0 / 30, 1e-12);
    const auto y = CompletionModel::features(e.words.at(u"привал"), e, std::nullopt, &language);
    EXPECT_EQ(y[26], 0);
    EXPECT_EQ(y[27], -1) << "no score counts as −30";

    const auto nobody = evidence(3, {word(u"привал")});
    auto withModel = nobody;
    withModel.hasLanguageModel = true;
    const auto none = CompletionModel::languageFeatures(withModel);
    EXPECT_EQ(none.best, -30);
    EXPECT_EQ(CompletionModel::features(withModel.words.at(u"привал"), withModel, std::nullopt, &none)[26], 1)
        << "the best is −30 as well";
    EXPECT_EQ(CompletionModel::candidates(withModel, {}).size(), 1u);
}

// The override in these cases is learned / (learned + k), with k of 6, 3 and 1 after two, three
// and four letters. A share of 0.4 is too low to replace the model's probability. The fourth case
// has the same share as the second, 4/5, but its count of 1 rules it out.
TEST(CompletionScoring, TheLearnedOverride) {
    const struct {
        int letters;
        std::int64_t count;
        double override;  // 0: the model's probability stands
    } cases[] = {
        {2, 5, 0},        // 4 / (4 + 6) = 0.4 < 0.5
        {4, 5, 0.8},      // 4 / (4 + 1)
        {3, 5, 4.0 / 7},  // 4 / (4 + 3)
        {4, 1, 0},        // typed once: never
        {1, 5, 0},        // one letter: never
    };
    for (const auto& c : cases) {
        auto w = word(u"приходящий");
        w.learned = 4;
        w.learnedCount = c.count;
        auto e = evidence(c.letters, {w});
        e.learnedMass = 4;
        const auto x = CompletionModel::features(e.words.begin()->second, e, std::nullopt, nullptr);
        double z = 0;
        for (std::size_t i = 0; i < x.size(); ++i) z += x[i] * CompletionModel::weights[i];
        const double p = 1 / (1 + std::exp(-z));
        ASSERT_LT(p, 0.5) << "the override must be what lifts the word";
        const auto candidate = CompletionModel::candidates(e, {}).at(0);
        EXPECT_NEAR(candidate.probability, c.override > 0 ? c.override : p, 1e-12) << c.letters << " letters";
        EXPECT_EQ(candidate.source, SuggestionSource::learned);
    }
}

// Each rejected word carries more weight than the accepted one, 50 or 100 against 10, so the
// filters decide the outcome and not the scores.
TEST(CompletionScoring, CandidatesAreTrustedSuggestibleAndNotBlocked) {
    auto a = word(u"привет");
    a.dictionary = 10;
    auto blocked = word(u"привал");
    blocked.dictionary = 50;
    auto untrusted = word(u"привен");
    untrusted.learned = 100;
    untrusted.isTrusted = false;
    auto shortOne = word(u"при");
    shortOne.isSuggestible = false;
    shortOne.dictionary = 100;
    auto e = evidence(3, {a, blocked, untrusted, shortOne});
    e.dictionaryMass = 160;
    const auto candidates = CompletionModel::candidates(e, {u"привал"});
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].key, u"привет");
}

// Neither word has a count or a rank, so their scores are equal. The personal form replaces the
// completed text, while ordering still goes by the key.
TEST(CompletionScoring, EqualProbabilitiesAreOrderedByKey) {
    auto b = word(u"приб");
    auto a = word(u"приа");
    b.personalWord = u"Приб";
    const auto candidates = CompletionModel::candidates(evidence(2, {b, a}), {});
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0].key, u"приа");
    EXPECT_EQ(candidates[1].word, u"Приб") << "the personal form is what completes";
}

TEST(CompletionScoring, CreditsTheSourceThatContributesMost) {
    auto systemOnly = word(u"привет");
    systemOnly.systemRank = 1;
    // A word with no evidence at all is credited to the system as well.
    auto nothing = word(u"привал");
    auto e = evidence(3, {systemOnly, nothing});
    const auto candidates = CompletionModel::candidates(e, {});
    for (const auto& c : candidates) EXPECT_EQ(c.source, SuggestionSource::system) << utf8(c.key);

    // A tie goes to the group listed first.
    auto both = word(u"привет");
    both.dictionary = 1;
    both.learned = 1;
    const std::vector<double> tie{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    auto single = evidence(3, {both});
    // Both shares come to exactly 1: 1/1 for the dictionary and 1 / (0 + 1) for the learned words.
    // With weight 1 at positions 1 and 10 the contributions tie, until 1.5 breaks the tie.
    single.dictionaryMass = 1;
    single.learnedMass = 0;
    const auto x = CompletionModel::features(both, single, std::nullopt, nullptr);
    ASSERT_EQ(x[1], 1);
    ASSERT_EQ(x[10], 1);
    EXPECT_EQ(CompletionModel::source(both, x, tie), SuggestionSource::dictionary);
    auto learnedWins = tie;
    learnedWins[10] = 1.5;
    EXPECT_EQ(CompletionModel::source(both, x, learnedWins), SuggestionSource::learned);
}

TEST(CompletionScoring, ChoosingWhatIsShown) {
    const auto list = [](std::vector<double> probabilities) {
        std::vector<Candidate> out;
        for (std::size_t i = 0; i < probabilities.size(); ++i)
            out.push_back({std::u16string(1, static_cast<char16_t>(u'а' + i)), u"", probabilities[i],
                           SuggestionSource::dictionary});
        return out;
    };
    // The threshold applies to the first candidate: 0.2 is under 0.35 and is still shown after
    // 0.6. Then 0.1, under the 0.15 passed below, ends the list, so the 0.5 behind it is not
    // reached. A limit of 0 variants still lets one candidate through.
    const struct {
        std::vector<double> probabilities;
        double threshold;
        int variants;
        std::size_t shown;
    } cases[] = {
        {{0.6, 0.2, 0.1, 0.5}, 0.35, 3, 2},  // the third stops the list
        {{0.349}, 0.35, 3, 0},
        {{0.349}, 0.30, 3, 1},
        {{0.9, 0.8, 0.7, 0.6}, 0.35, 3, 3},
        {{0.9, 0.8}, 0.35, 1, 1},
        {{0.9, 0.8}, 0.35, 0, 1},
        {{}, 0.35, 3, 0},
    };
    for (const auto& c : cases) {
        const CompletionModel::Parameters parameters{c.threshold, c.variants, 0.15, 1};
        EXPECT_EQ(CompletionModel::shown(list(c.probabilities), parameters).size(), c.shown)
            << c.probabilities.size() << " candidates, threshold " << c.threshold;
    }
}

// Here a holds the key "б" and b holds "а". They tie at 5, and the smaller key wins although it is
// listed second. A zero dictionary count never makes a word the top one.
TEST(CompletionScoring, TopDictionaryKeyTakesTheHeaviestThenTheFirstKey) {
    auto a = word(u"б");
    a.dictionary = 5;
    auto b = word(u"а");
    b.dictionary = 5;
    auto c = word(u"в");
    c.dictionary = 1;
    auto d = word(u"г");
    EXPECT_EQ(CompletionModel::topDictionaryKey({&a, &b, &c, &d}), u"а");
    EXPECT_FALSE(CompletionModel::topDictionaryKey({&d}));
}

}  // namespace
}  // namespace tekstush
