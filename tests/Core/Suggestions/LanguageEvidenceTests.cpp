/*
 * Checks how LanguageEvidence::collect turns evidence words, completions, word forms and a
 * following phrase into scored results. A Model answers the four callbacks from fixed tables and
 * records what it was asked. Each test fills the tables, runs collect on a typed fragment with
 * chosen options, and compares the result and often the calls too, because a word that already has
 * its score must not be asked about again.
 */
#include "Core/Suggestions/LanguageEvidence.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using CompletionModel::Evidence;
using Words = std::vector<std::u16string>;

Evidence evidenceOf(std::vector<std::pair<std::u16string, std::u16string>> keysAndWords) {
    Evidence e;
    for (auto& [key, word] : keysAndWords) {
        Evidence::Word w;
        w.key = key;
        w.word = word;
        e.words[key] = w;
    }
    return e;
}

// The model's four operations over fixed tables, counting the calls.
struct Model {
    LanguageScores known;                   // what `score` can score
    LanguageScores completions;             // what `complete` answers
    std::map<std::u16string, Words> forms;  // what `forms` answers
    Words following;                        // what `phrase` answers
    std::optional<std::string> failing;     // the operation that fails
    std::vector<Words> scored;
    int completeCalls = 0, phraseCalls = 0;
    std::u16string phraseAfter;

    // The callbacks capture this Model, so its counters and recorded texts add up over repeated
    // collects on one object. The forms callback returns plain words and so has no way to fail.
    tekstush::Result<LanguageEvidence::Result> collect(const Evidence& e, std::u16string_view fragment,
                                                       const LanguageEvidence::Options& options) {
        return LanguageEvidence::collect(
            e, fragment, options,
            [this](const Words& texts) -> tekstush::Result<LanguageScores> {
                scored.push_back(texts);
                // An unset optional equals no string, so without a failing operation the tables
                // answer. The texts are recorded first, so a failed call still shows in them.
                if (failing == "score") return failure("score failed");
                LanguageScores out;
                for (const auto& t : texts)
                    if (known.contains(t)) out[t] = known.at(t);
                return out;
            },
            [this](std::u16string_view) -> tekstush::Result<LanguageScores> {
                ++completeCalls;
                if (failing == "complete") return failure("complete failed");
                return completions;
            },
            [this](std::u16string_view word) {
                return forms.contains(std::u16string(word)) ? forms.at(std::u16string(word)) : Words{};
            },
            [this](std::u16string_view after, double) -> tekstush::Result<Words> {
                ++phraseCalls;
                phraseAfter.assign(after);
                if (failing == "phrase") return failure("phrase failed");
                return following;
            });
    }
};

// The values are positional and must stay in the order in which Options declares its fields. A
// phrase of nullopt turns the phrase request off.
LanguageEvidence::Options options(bool completions = true, bool forms = true, std::optional<double> phrase = 0.75) {
    return {completions, forms, 8, 2, phrase, 2};
}

// Of the four completions, "привет" scores the evidence word, "Привет" differs from it only in
// case and is dropped, "привычка" is new and lands in the words, and "пока" does not begin with
// "при".
TEST(LanguageEvidence, ScoresEvidenceWordsAndTakesNewCompletions) {
    Model m;
    m.completions = {{u"привет", -1}, {u"Привет", -0.5}, {u"привычка", -2}, {u"пока", -0.1}};
    m.known = {{u"приход", -2.5}};
    const auto e = evidenceOf({{u"привет", u"привет"}, {u"приход", u"приход"}});
    const auto result = m.collect(e, u"при", options(true, false, std::nullopt));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->scores, (LanguageScores{{u"привет", -1}, {u"приход", -2.5}}))
        << "a completion in another case leaves the evidence word to the score call";
    EXPECT_EQ(result->words, (LanguageScores{{u"привычка", -2}}));
    ASSERT_EQ(m.scored.size(), 1u);
    EXPECT_EQ(m.scored[0], Words{u"приход"});
    EXPECT_EQ(m.completeCalls, 1);
}

TEST(LanguageEvidence, TakesTheBestCompletionsUpToTheLimit) {
    Model m;
    // Twelve completions from "приа" to "прил" score 0 down to -11, so the limit of 3 must keep
    // the first three.
    for (int i = 0; i < 12; ++i) m.completions[u"при" + std::u16string(1, static_cast<char16_t>(u'а' + i))] = -i;
    auto o = options(true, false, std::nullopt);
    o.maximumCompletions = 3;
    const auto result = m.collect(Evidence{}, u"при", o);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->words, (LanguageScores{{u"приа", 0}, {u"приб", -1}, {u"прив", -2}}));
    EXPECT_TRUE(m.scored.empty()) << "nothing left to score";
}

// One letter is too short a fragment to ask for completions or a phrase, though the default
// options enable both.
TEST(LanguageEvidence, ShortFragmentsGetNoCompletionsOrPhrase) {
    Model m;
    m.known = {{u"привет", -1}};
    m.following = {u"мир"};
    const auto result = m.collect(evidenceOf({{u"привет", u"привет"}}), u"п", options());
    ASSERT_TRUE(result);
    EXPECT_EQ(m.completeCalls, 0);
    EXPECT_EQ(m.phraseCalls, 0);
    EXPECT_EQ(result->scores, (LanguageScores{{u"привет", -1}})) << "evidence words are still scored";
}

// Candidates are scored in the fragment's capitalisation: "До" turns the key "дома" into "Дома",
// while the score is stored under the evidence key. The forms of both candidates go into a second
// score call: "дома" is dropped as evidence, "дыма" for not starting with "до", and "домику" is
// asked about but has no known score, so it does not reach the words.
TEST(LanguageEvidence, AddsFormsOfTheBestCandidates) {
    Model m;
    m.known = {{u"Дома", -1}, {u"Домик", -9}, {u"Дом", -5}, {u"Доме", -2}, {u"Домом", -3}};
    m.forms = {{u"Дома", {u"дом", u"дома", u"домом", u"доме", u"дыма"}}, {u"Домик", {u"домику"}}};
    const auto e = evidenceOf({{u"дома", u"дома"}, {u"домик", u"домик"}});
    const auto result = m.collect(e, u"До", options(false, true, std::nullopt));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->scores, (LanguageScores{{u"дома", -1}, {u"домик", -9}}));
    EXPECT_EQ(result->words, (LanguageScores{{u"Дом", -5}, {u"Доме", -2}, {u"Домом", -3}}))
        << "capitalised like the fragment; the evidence's own key and a form not fitting the fragment left out";
    ASSERT_EQ(m.scored.size(), 2u);
    EXPECT_EQ(m.scored[1], (Words{u"Дом", u"Доме", u"Домику", u"Домом"}));

    // The fragment has one letter, so a candidate needs three; "до" has two, and with no forms
    // found there is no second score call.
    Model shortOnes;
    shortOnes.known = {{u"до", -1}};
    shortOnes.forms = {{u"до", {u"дое"}}};
    const auto none = shortOnes.collect(evidenceOf({{u"до", u"до"}}), u"д", options(false, true, std::nullopt));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->words.empty()) << "a candidate under the fragment plus two characters gets no forms";
    EXPECT_EQ(shortOnes.scored.size(), 1u);
}

// Evidence words and completions compete together: "привет" at -1 beats "привычка" at -2 and
// "приход" at -3, so the phrase is asked for after "привет".
TEST(LanguageEvidence, ThePhraseFollowsTheBestCandidate) {
    Model m;
    m.known = {{u"привет", -1}, {u"приход", -3}};
    m.completions = {{u"привычка", -2}};
    m.following = {u"как", u"дела"};
    const auto result =
        m.collect(evidenceOf({{u"привет", u"привет"}, {u"приход", u"приход"}}), u"при", options(true, false));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->phrase, (LanguageEvidence::Phrase{u"привет", {u"как", u"дела"}}));
    EXPECT_EQ(m.phraseAfter, u"привет");

    // An empty answer leaves the phrase unset, not set with no words.
    m.following.clear();
    const auto empty = m.collect(evidenceOf({{u"привет", u"привет"}}), u"при", options(true, false));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->phrase);

    Model never;
    never.known = {{u"привет", -1}};
    never.following = {u"мир"};
    const auto off = never.collect(evidenceOf({{u"привет", u"привет"}}), u"при", options(true, false, std::nullopt));
    ASSERT_TRUE(off);
    EXPECT_EQ(never.phraseCalls, 0);
}

TEST(LanguageEvidence, AFailingOperationEndsTheCollection) {
    for (const char* failing : {"score", "complete", "phrase"}) {
        // The evidence word is needed in each round: no completion scores it, so the score call
        // happens, and its score gives the phrase a candidate to follow.
        Model m;
        m.known = {{u"привет", -1}};
        m.following = {u"мир"};
        m.failing = failing;
        EXPECT_FALSE(m.collect(evidenceOf({{u"привет", u"привет"}}), u"при", options()).has_value()) << failing;
    }
}

TEST(LanguageEvidence, NothingToAskNothingAsked) {
    Model m;
    const auto result = m.collect(Evidence{}, u"при", options(false, false, std::nullopt));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, LanguageEvidence::Result{});
    EXPECT_TRUE(m.scored.empty());
    EXPECT_EQ(m.completeCalls + m.phraseCalls, 0);
}

}  // namespace
}  // namespace tekstush
