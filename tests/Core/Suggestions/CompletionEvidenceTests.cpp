/*
 * Checks how completion evidence is gathered for the fragment being typed. The dictionary, learned
 * words, document words, system completions and language model words are merged into one map,
 * whose keys are lower case with ё written as е, while a separate field keeps the spelling. Some
 * sources also add up a total mass that counts more than the kept entries. The tests fill a set of
 * sources, build the evidence for a small context and read single entries, so most numbers can be
 * worked out by hand from the weights given.
 */
#include "Core/Keyboard/Languages.h"
#include "Core/Morphology/RussianMorphology.h"
#include "Core/Suggestions/CompletionModel.h"
#include "Core/Suggestions/SuggestionFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tekstush {
namespace {

using testing::ru;

using testing::context;
using testing::dictionary;
using testing::learn;
using Words = std::vector<std::u16string>;
using CompletionModel::Evidence;
using testing::today;

// Stores only the address of the dictionary, so the dictionary must outlive the sources. A
// temporary works only if the evidence is built within the same expression.
SuggestionSources sourcesWith(const FrequencyDictionary& d) {
    SuggestionSources sources;
    sources.dictionary = &d;
    sources.today = today;
    return sources;
}

Evidence build(const SuggestionContext& c, const SuggestionSources& s, std::optional<Words> system = std::nullopt,
               std::optional<std::u16string> top = std::nullopt, int streak = 0) {
    // Missing evidence is recorded as a failure and replaced by an empty value, so the optional is
    // never dereferenced while empty.
    auto e = CompletionModel::evidence(c, s, system, top, streak);
    if (!e) ADD_FAILURE() << "no evidence for " << utf8(c.fragment);
    return e.value_or(Evidence{});
}

TEST(CompletionEvidence, OnlyForWordFragmentsWithEnoughLetters) {
    const auto d = dictionary({{"привет", 50}});
    auto sources = sourcesWith(d);
    // Rejected in turn: nothing typed, a leading digit, Latin letters, and a space inside.
    for (const auto* fragment : {u"", u"2пр", u"pr", u"п р"})
        EXPECT_FALSE(CompletionModel::evidence(context(fragment), sources, std::nullopt, std::nullopt, 0))
            << utf8(fragment);
    // The limit is inclusive: two letters fail and three pass.
    sources.options.parameters.minimumLetters = 3;
    EXPECT_FALSE(CompletionModel::evidence(context(u"пр"), sources, std::nullopt, std::nullopt, 0));
    EXPECT_TRUE(CompletionModel::evidence(context(u"при"), sources, std::nullopt, std::nullopt, 0));
}

TEST(CompletionEvidence, DictionaryWordsShortAndSuggestible) {
    const auto d = dictionary({{"при", 300}, {"привет", 50}, {"пришёл", 20}, {"Прага", 10}});
    const auto e = build(context(u"пр"), sourcesWith(d));
    // The mass is 300 + 50 + 20 = 370. The word "при" counts in it although it is too short to
    // suggest, and "Прага" adds its 10 only when the fragment starts with a capital, giving 380.
    EXPECT_EQ(e.letters, 2);
    EXPECT_EQ(e.fragmentLength, 2);
    ASSERT_TRUE(e.words.contains(u"при"));
    EXPECT_FALSE(e.words.at(u"при").isSuggestible) << "3 characters, L = 4";
    EXPECT_NEAR(e.words.at(u"при").dictionary, 300, 1e-3);
    EXPECT_TRUE(e.words.at(u"привет").isSuggestible);
    // Looked up with е, displayed with ё.
    EXPECT_EQ(e.words.at(u"пришел").word, u"пришёл");
    EXPECT_FALSE(e.words.contains(u"прага")) << "capitalised entries wait for a capital";
    EXPECT_NEAR(e.dictionaryMass, 370, 1e-3);

    const auto capital = build(context(u"Пр"), sourcesWith(d));
    EXPECT_TRUE(capital.words.contains(u"прага"));
    EXPECT_NEAR(capital.dictionaryMass, 380, 1e-3);
}

const std::u16string letters = u"абвгдежзийклмнопрстуфхцчшщъыьэюя";

// "мо" + two letters + "ка": distinct suggestible words in alphabetical order.
std::string word(int i) {
    // Writes i as two base-8 digits, each picking a letter, so a larger i comes later in the
    // alphabet. For i = 17 the digits are 2 and 1, which gives "мовбка". The first index must stay
    // below the 32 letters, so i must be under 256.
    return utf8(u"мо" + std::u16string(1, letters[i / 8]) + std::u16string(1, letters[i % 8]) + u"ка");
}

TEST(CompletionEvidence, OnlyTheSixteenHeaviestSuggestibleWordsGetEntries) {
    std::vector<testing::Weighted> entries;
    // As 7 and 40 share no factor, i * 7 % 40 takes each value from 0 to 39 once, in mixed order.
    // The weights are therefore 10 to 49 without repeats, and the sixteen heaviest are 34 to 49.
    for (int i = 0; i < 40; ++i) entries.push_back({word(i), 10.0 + (i * 7) % 40});
    const auto d = dictionary(entries);
    const auto e = build(context(u"мо"), sourcesWith(d));
    EXPECT_EQ(e.words.size(), 16u);
    double mass = 0;
    for (const auto& entry : entries) mass += entry.weight;
    EXPECT_NEAR(e.dictionaryMass, mass, 1e-2) << "every matching entry counts";
    for (const auto& [key, w] : e.words) EXPECT_GE(w.dictionary, 34 - 1e-3) << utf8(key);

    // Sixteen of weight 7, a seventeenth as heavy, an eighteenth heavier: it displaces the last kept one.
    std::vector<testing::Weighted> ties;
    for (int i = 0; i < 17; ++i) ties.push_back({word(i), 7});
    // Words 0 to 15 fill the sixteen places, word 16 is turned away, and word 17 pushes out word
    // 15. What remains is 0 to 14 and 17.
    ties.push_back({word(17), 8});
    const auto tied = build(context(u"мо"), sourcesWith(dictionary(ties)));
    EXPECT_EQ(tied.words.size(), 16u);
    EXPECT_TRUE(tied.words.contains(utf16(word(0))));
    EXPECT_FALSE(tied.words.contains(utf16(word(15)))) << "the last of the equals makes room";
    EXPECT_FALSE(tied.words.contains(utf16(word(16)))) << "an equal weight never displaces";
    EXPECT_TRUE(tied.words.contains(utf16(word(17))));
}

TEST(CompletionEvidence, EntriesSharingAKeyAddUp) {
    const auto d = dictionary({{"Мирный", 30}, {"мирный", 20}});
    // The capital lets both spellings match. They fall under one key, so 30 + 20 = 50.
    const auto e = build(context(u"Ми"), sourcesWith(d));
    ASSERT_EQ(e.words.size(), 1u);
    EXPECT_NEAR(e.words.at(u"мирный").dictionary, 50, 1e-3);
    EXPECT_EQ(e.words.at(u"мирный").word, u"Мирный") << "the one processed first names the entry";
}

TEST(CompletionEvidence, LearnedWordsAreTrustedUnlessTheyLookLikeTypos) {
    const auto d = dictionary({{"привет", 250}});
    const struct {
        int times;
        // The learned word differs from the weight-250 "привет" by its last letter, so it looks
        // like a typo. Five sightings do not overcome that, ten do.
        bool trusted;
    } cases[] = {{2, false}, {5, false}, {10, true}};
    for (const auto& c : cases) {
        LearnedVocabulary v;
        learn(v, u"привен", c.times, today);
        auto sources = sourcesWith(d);
        sources.vocabulary = v;
        // Rules out the spell checker, leaving the number of sightings to decide.
        sources.isKnownWord = [](const std::u16string&, LayoutLanguage) { return false; };
        const auto e = build(context(u"прив"), sources);
        ASSERT_TRUE(e.words.contains(u"привен"));
        EXPECT_EQ(e.words.at(u"привен").isTrusted, c.trusted) << c.times << " times";
        EXPECT_EQ(e.words.at(u"привен").learnedCount, c.times);
    }
    // Known to the spell checker, or far from any frequent word: trusted at three sightings.
    LearnedVocabulary v;
    learn(v, u"привен", 3, today);
    learn(v, u"приглядка", 3, today);
    auto sources = sourcesWith(d);
    sources.vocabulary = v;
    // Knows just "привен", so "приглядка" has to be trusted for its distance from the frequent
    // word.
    sources.isKnownWord = [](const std::u16string& key, LayoutLanguage) { return key == u"привен"; };
    const auto e = build(context(u"при"), sources);
    EXPECT_TRUE(e.words.at(u"привен").isTrusted);
    EXPECT_TRUE(e.words.at(u"приглядка").isTrusted);
}

TEST(CompletionEvidence, TheOneEditTest) {
    const auto d = dictionary({{"привет", 250}, {"редко", 100}}, {{"hello", 300}});
    const auto& table = *d.table(ru);
    // Against "привет" these are a replaced letter, a dropped one, two neighbours swapped, a
    // doubled letter and an inserted one.
    for (const auto* word : {u"привен", u"приет", u"пирвет", u"приввет", u"пъривет"})
        EXPECT_TRUE(CompletionModel::isOneEditAway(word, table, ru)) << utf8(word);
    // The word itself is no edit away and "прювен" is two. "редкл" is a single replacement from
    // "редко" but still fails: that word has weight 100, while the neighbours accepted above have
    // 250.
    for (const auto* word : {u"привет", u"прювен", u"редкл", u"ё"})
        EXPECT_FALSE(CompletionModel::isOneEditAway(word, table, ru)) << utf8(word);
    EXPECT_TRUE(CompletionModel::isOneEditAway(u"helo", *d.table(LayoutLanguage::english), LayoutLanguage::english));
}

TEST(CompletionEvidence, LearnedScoresFadeAndCountPairsThreeTimes) {
    LearnedVocabulary v;
    // One sighting 90 days old counts half. Following "мир" it scores 3 * 0.5 + 0.5 = 2, otherwise
    // 0.5. Case and a comma do not break the pair, but a full stop does. With no current day
    // nothing fades, so the score is 3 + 1 = 4.
    learn(v, u"привет", 1, today - 90, {u"мир"});
    auto sources = sourcesWith(FrequencyDictionary::none());
    sources.vocabulary = v;
    const struct {
        Words previous;
        double learned;
    } cases[] = {
        {{u"мир"}, 3 * 0.5 + 0.5}, {{u"Мир,"}, 3 * 0.5 + 0.5}, {{}, 0.5}, {{u"мир."}, 0.5}, {{u"дом"}, 0.5},
    };
    for (const auto& c : cases) {
        const auto e = build(context(u"пр", c.previous), sources);
        EXPECT_NEAR(e.words.at(u"привет").learned, c.learned, 1e-9) << (c.previous.empty() ? "" : utf8(c.previous[0]));
        EXPECT_NEAR(e.learnedMass, c.learned, 1e-9);
    }
    sources.today.reset();
    EXPECT_NEAR(build(context(u"пр", {u"мир"}), sources).words.at(u"привет").learned, 4, 1e-9) << "no day: no fading";
}

TEST(CompletionEvidence, DocumentWordsAddToEntriesOrMakeTheirOwn) {
    const auto d = dictionary({{"привет", 50}});
    auto sources = sourcesWith(d);
    sources.document = DocumentVocabulary(u"Привет и Привет, Прохор ", u"");
    const auto e = build(context(u"пр"), sources);
    EXPECT_EQ(e.words.at(u"привет").document, 2);
    // The document's capital is kept beside the dictionary's spelling and does not replace it.
    // "Прохор" has no dictionary entry, so its own spelling names it.
    EXPECT_EQ(e.words.at(u"привет").personalWord, u"Привет");
    EXPECT_EQ(e.words.at(u"привет").word, u"привет");
    EXPECT_EQ(e.words.at(u"прохор").word, u"Прохор");
    EXPECT_EQ(e.words.at(u"прохор").document, 1);
    // Two sightings of one word and one of the other; "и" does not continue the fragment.
    EXPECT_EQ(e.documentMass, 3);
}

TEST(CompletionEvidence, SystemCompletionsRankTheFirstThreeSuggestibleOnes) {
    const auto sources = sourcesWith(FrequencyDictionary::none());
    // The typed word itself uses up one of the three places but gets no rank, so "привет" starts
    // at 0 and "привал", fourth in the list, is left out.
    const auto e = build(context(u"при"), sources, Words{u"при", u"привет", u"приветствие", u"привал"});
    EXPECT_TRUE(e.systemKeepsTyped);
    ASSERT_TRUE(e.words.contains(u"при"));
    EXPECT_FALSE(e.words.at(u"при").systemRank);
    EXPECT_EQ(e.words.at(u"привет").systemRank, 0);
    EXPECT_EQ(e.words.at(u"приветствие").systemRank, 1);
    EXPECT_FALSE(e.words.contains(u"привал"));

    // Words that do not continue the fragment, or that contain punctuation other than the hyphen,
    // take neither a place nor a rank. That is why "приход", fifth in the list, has rank 1.
    const auto filtered = build(context(u"при"), sources, Words{u"hello", u"при-вет", u"привет!", u"дом", u"приход"});
    EXPECT_FALSE(filtered.systemKeepsTyped);
    EXPECT_EQ(filtered.words.at(u"при-вет").systemRank, 0);
    EXPECT_EQ(filtered.words.at(u"приход").systemRank, 1);
    EXPECT_EQ(filtered.words.size(), 2u);
}

TEST(CompletionEvidence, TheTopCompletionKeepsItsStreak) {
    const auto sources = sourcesWith(FrequencyDictionary::none());
    const Words system{u"привет", u"приход"};
    // A streak passed as 0 is raised to 1 for the current top word, and 4 is kept as it is, not
    // increased. When the streak belongs to "приход", "привет" gets 0.
    EXPECT_EQ(build(context(u"при"), sources, system, u"привет", 0).words.at(u"привет").systemTopStreak, 1);
    EXPECT_EQ(build(context(u"при"), sources, system, u"привет", 4).words.at(u"привет").systemTopStreak, 4);
    EXPECT_EQ(build(context(u"при"), sources, system, u"приход", 2).words.at(u"привет").systemTopStreak, 0);
}

TEST(CompletionEvidence, LanguageModelWordsNeedAnotherSourceToBeTrusted) {
    std::vector<testing::Weighted> heavy;
    // Sixteen words of weight 100 take all the dictionary places, so "приятель" with weight 2 can
    // enter only through the language model's list. Its weight must then be looked up separately.
    for (int i = 0; i < 16; ++i) heavy.push_back({utf8(u"при" + std::u16string(1, letters[i]) + u"ка"), 100});
    heavy.push_back({"приятель", 2});
    const auto d = dictionary(heavy);
    auto sources = sourcesWith(d);
    sources.languageWords = LanguageScores{{u"приятель", -2}, {u"привкуснее", -3}, {u"Приют", -1}, {u"нет", -1}};
    auto e = build(context(u"при"), sources);
    EXPECT_TRUE(e.hasLanguageModel);
    EXPECT_TRUE(e.words.at(u"приятель").isTrusted) << "in the table outside the sixteen heaviest";
    EXPECT_NEAR(e.words.at(u"приятель").dictionary, 2, 1e-4);
    EXPECT_EQ(e.words.at(u"приятель").languageScore, -2);
    EXPECT_FALSE(e.words.at(u"привкуснее").isTrusted);
    EXPECT_FALSE(e.words.contains(u"приют")) << "a capital the fragment does not have";
    EXPECT_FALSE(e.words.contains(u"нет"));

    // The spell checker counts as the second source that "привкуснее" lacked.
    sources.isKnownWord = [](const std::u16string& key, LayoutLanguage) { return key == u"привкуснее"; };
    EXPECT_TRUE(build(context(u"при"), sources).words.at(u"привкуснее").isTrusted);
}

TEST(CompletionEvidence, LanguageScoresAttachByKey) {
    const auto d = dictionary({{"привет", 50}});
    auto sources = sourcesWith(d);
    // Being set is what counts, not having content; sources that leave this unset report no
    // language model.
    sources.languageScores = LanguageScores{};
    EXPECT_TRUE(build(context(u"пр"), sources).hasLanguageModel) << "even an empty answer counts";
    sources.languageScores = LanguageScores{{u"привет", -1.5}, {u"пока", -1}};
    // Unlike language words, these scores never create entries: "пока" has no entry to attach to
    // and disappears.
    const auto e = build(context(u"пр"), sources);
    EXPECT_EQ(e.words.at(u"привет").languageScore, -1.5);
    EXPECT_FALSE(e.words.contains(u"пока"));
    EXPECT_FALSE(build(context(u"пр"), sourcesWith(d)).hasLanguageModel);
}

TEST(CompletionEvidence, LanguageTextsFollowTheFragmentsCapital) {
    const auto d = dictionary({{"привет", 50}});
    LearnedVocabulary v;
    learn(v, u"призрак", 1, today);
    auto sources = sourcesWith(d);
    sources.vocabulary = v;
    const auto e = build(context(u"Пр"), sources);
    // Gives trusted words with their first letter matched to the typed capital, so the same
    // "привет" comes out differently for "Пр" and "пр".
    const auto texts = CompletionModel::languageTexts(e, u"Пр");
    EXPECT_EQ(texts.at(u"привет"), u"Привет");
    EXPECT_FALSE(texts.contains(u"призрак")) << "seen once: not trusted";
    EXPECT_EQ(CompletionModel::languageTexts(build(context(u"пр"), sources), u"пр").at(u"привет"), u"привет");
}

TEST(CompletionEvidence, RussianAgreementWithThePreviousWords) {
    // Stops here if the data cannot be loaded, since the verdicts below depend on it.
    ASSERT_TRUE(RussianMorphology::bundled().dictionary()) << "the shipped morphology is missing";
    const auto d = dictionary({{"дому", 40}, {"дома", 60}, {"домом", 10}});
    auto sources = sourcesWith(d);
    sources.morphology = &RussianMorphology::bundled();
    // The preposition "к" takes the dative, so "дому" agrees and the instrumental "домом" does
    // not.
    const auto e = build(context(u"до", {u"к"}), sources);
    EXPECT_EQ(e.words.at(u"дому").agreement, RussianAgreement::Verdict::agrees);
    EXPECT_EQ(e.words.at(u"домом").agreement, RussianAgreement::Verdict::disagrees);
    // Sums the weights again from the single verdicts, so the total is checked without fixing a
    // verdict for "дома". At least the 10 of "домом" must be in it.
    double disagreeing = 0;
    for (const auto& [key, w] : e.words)
        if (w.agreement == RussianAgreement::Verdict::disagrees) disagreeing += w.dictionary;
    EXPECT_NEAR(e.disagreeingDictionaryMass, disagreeing, 1e-3);
    EXPECT_GE(disagreeing, 10 - 1e-3);
    // A full stop cuts the link to the word before, so "к." behaves like no previous word: no
    // verdict and no disagreeing mass.
    for (const Words& previous : {Words{u"к."}, Words{}}) {
        const auto none = build(context(u"до", previous), sources);
        EXPECT_EQ(none.words.at(u"домом").agreement, RussianAgreement::Verdict::unknown);
        EXPECT_EQ(none.disagreeingDictionaryMass, 0);
    }
}

}  // namespace
}  // namespace tekstush
