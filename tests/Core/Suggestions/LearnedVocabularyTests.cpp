/*
 * Exercises a store of words, word pairs and phrases learned from typed text: what counts as a
 * word, how case, weight and age are kept, how caps trim the store and how it survives a JSON
 * round trip. Tests call learn directly or through a helper that passes one token at a time with
 * the tokens before it as context. That context decides whether a word continues a sentence, which
 * pair it closes and which phrases it ends, so tokens must arrive in typing order.
 */
#include "Core/Suggestions/LearnedVocabulary.h"

#include "Core/Foundation/Json.h"
#include "Core/Foundation/Text.h"
#include "Core/Suggestions/SuggestionFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tekstush {
namespace {

using Words = std::vector<std::u16string>;
using testing::today;
const LearnedVocabulary::Acceptance everything = [](const std::u16string&, LayoutLanguage) { return true; };

// A distinct lower-case Latin word for each number.
std::u16string numbered(std::size_t n) {
    // Base-26 digits, lowest first, after a fixed "w": 0 gives "wa", 25 "wz" and 26 "wab". The
    // loop body runs before its test so that 0 still gets a letter.
    std::u16string word = u"w";
    do {
        word += static_cast<char16_t>(u'a' + n % 26);
        n /= 26;
    } while (n);
    return word;
}

// Learns the tokens of one run, each after the ones before it.
void type(LearnedVocabulary& v, const Words& run, std::int64_t day = today) {
    Words after;
    for (const auto& token : run) {
        v.learn(token, after, day, everything);
        // Added only after learning, so a token is not its own context and the first one is seen
        // as a sentence start.
        after.push_back(token);
    }
}

std::vector<std::u16string> sorted(std::vector<std::u16string> words) {
    std::ranges::sort(words);
    return words;
}

TEST(LearnedVocabulary, WhichTokensAreWords) {
    const std::u16string thirty(30, u'ж'), thirtyOne(31, u'ж');
    // Punctuation is stripped from both ends, while an inner apostrophe or hyphen stays. A digit,
    // a symbol such as # or +, mixed scripts, irregular capitals, more than 30 letters or nothing
    // left after stripping refuse the token.
    const struct {
        std::u16string token;
        std::optional<std::u16string> core;
    } cases[] = {
        {u"2024", std::nullopt},    {u"iPhone15", std::nullopt}, {u"ёлка2", std::nullopt},
        {u"½пирога", std::nullopt}, {u"#тег", std::nullopt},     {u"слово+", std::nullopt},
        {u"«Привет»,", u"Привет"},  {u"привет!?", u"привет"},    {u"(—don't…)", u"don't"},
        {thirty, thirty},           {thirtyOne, std::nullopt},   {u"приvet", std::nullopt},
        {u"ПрИвЕт", std::nullopt},  {u"...", std::nullopt},      {u"кто-то", u"кто-то"},
    };
    for (const auto& c : cases) {
        const auto word = LearnedVocabulary::word(c.token);
        EXPECT_EQ(word ? std::optional(word->core) : std::nullopt, c.core) << utf8(c.token);
    }
    EXPECT_EQ(LearnedVocabulary::word(u"hello")->language, LayoutLanguage::english);
    EXPECT_EQ(LearnedVocabulary::word(u"«Привет»")->language, LayoutLanguage::russian);
}

TEST(LearnedVocabulary, LearnsWordsWithTheirCaseHabits) {
    LearnedVocabulary v;
    EXPECT_TRUE(v.learn(u"«Привет»,", {}, today, everything));
    EXPECT_NE(v.wordEntry(u"привет"), nullptr);
    EXPECT_FALSE(v.learn(u"2024", {}, today, everything));
    EXPECT_FALSE(v.learn(u"отказ", {}, today, [](const std::u16string&, LayoutLanguage) { return false; }));
    EXPECT_EQ(v.wordEntry(u"отказ"), nullptr);

    // The preceding "в" puts each sighting in mid-sentence, where a capital is a habit of the word
    // and not of the sentence start; five capitals out of five make "Москва" the display form.
    for (int i = 0; i < 5; ++i) v.learn(u"Москва", {u"в"}, today, everything);
    const auto& moscow = *v.wordEntry(u"москва");
    EXPECT_EQ(moscow.count, 5);
    EXPECT_EQ(moscow.midSentence, 5);
    EXPECT_EQ(moscow.capitalized, 5);
    EXPECT_EQ(v.displayForm(u"москва"), u"Москва");

    for (int i = 0; i < 4; ++i) v.learn(u"НАСА", {u"в"}, today, everything);
    v.learn(u"наса", {u"в"}, today, everything);
    EXPECT_EQ(v.wordEntry(u"наса")->uppercase, 4);
    EXPECT_EQ(v.wordEntry(u"наса")->count, 5);
    EXPECT_EQ(v.displayForm(u"наса"), u"НАСА");

    v.learn(u"Я", {u"и"}, today, everything);
    EXPECT_EQ(v.wordEntry(u"я")->capitalized, 1);
    EXPECT_EQ(v.wordEntry(u"я")->uppercase, 0);
    EXPECT_EQ(v.displayForm(u"я"), u"Я");

    // Sentence starts say nothing about case.
    v.learn(u"Кот", {}, today, everything);
    v.learn(u"Кот", {u"дела."}, today, everything);
    EXPECT_EQ(v.wordEntry(u"кот")->midSentence, 0);
    EXPECT_EQ(v.displayForm(u"кот"), u"кот");
    EXPECT_EQ(v.pairs(u"дела"), nullptr);
    EXPECT_EQ(v.displayForm(u"незнакомое"), u"незнакомое");
}

TEST(LearnedVocabulary, Pairs) {
    LearnedVocabulary v;
    // A comma keeps the sentence going and a question mark ends it, so four tokens give two pairs
    // and "друг" is not joined to "Хорошо".
    type(v, {u"Как", u"дела,", u"друг?", u"Хорошо"});
    EXPECT_EQ(v.pair(u"как", u"дела")->count, 1);
    EXPECT_EQ(v.pair(u"дела", u"друг")->count, 1);
    EXPECT_EQ(v.pair(u"друг", u"хорошо"), nullptr);
    EXPECT_EQ(v.pairCount(), 2);
    // A refused previous token gives no pair but the word still continues the sentence.
    v.learn(u"дом", {u"#тег"}, today, everything);
    EXPECT_EQ(v.pairCount(), 2);
    EXPECT_EQ(v.wordEntry(u"дом")->midSentence, 1);
}

TEST(LearnedVocabulary, DecayHalvesEveryNinetyDays) {
    LearnedVocabulary v;
    for (int i = 0; i < 4; ++i) v.learn(u"слово", {}, today - 90, everything);
    EXPECT_DOUBLE_EQ(v.wordEntry(u"слово")->weight, 4);
    // One half-life of 90 days turns 4 into 2. A day later than today, as in the next check,
    // leaves the weight at 4 instead of raising it.
    EXPECT_DOUBLE_EQ(LearnedVocabulary::decayed(4, today - 90, today), 2);
    EXPECT_DOUBLE_EQ(LearnedVocabulary::decayed(4, today + 3, today), 4);
    // The old weight is decayed before the new sighting is added: 4 becomes 2, plus 1 gives 3, and
    // the day moves to today.
    v.learn(u"слово", {}, today, everything);
    EXPECT_DOUBLE_EQ(v.wordEntry(u"слово")->weight, 3);
    EXPECT_EQ(v.wordEntry(u"слово")->day, today);
}

TEST(LearnedVocabulary, PhrasesArePromotedOnTheirSecondSighting) {
    LearnedVocabulary v;
    const Words phrase{u"как", u"твои", u"дела"};
    type(v, phrase);
    EXPECT_EQ(v.phraseCount(), 0u);
    // Three words make one phrase candidate; a repeat turns it into a phrase that starts with both
    // sightings counted.
    EXPECT_EQ(v.candidateCount(), 1u);
    type(v, phrase);
    ASSERT_NE(v.phrase(u"как твои дела"), nullptr);
    EXPECT_EQ(v.phrase(u"как твои дела")->count, 2);
    EXPECT_DOUBLE_EQ(v.phrase(u"как твои дела")->weight, 2);
    EXPECT_TRUE(v.frequentPhrases().empty());
    type(v, {u"Как", u"твои", u"Дела"});
    ASSERT_EQ(v.frequentPhrases().size(), 1u);
    EXPECT_EQ(v.frequentPhrases()[0].text, u"Как твои Дела");
    EXPECT_EQ(v.frequentPhrases()[0].count, 3);

    // A candidate first seen 90 days ago is promoted with half a sighting behind it.
    LearnedVocabulary old;
    type(old, phrase, today - 90);
    type(old, phrase, today);
    EXPECT_DOUBLE_EQ(old.phrase(u"как твои дела")->weight, 1.5);
}

TEST(LearnedVocabulary, PhrasesNeverSpanASentenceEnd) {
    LearnedVocabulary v;
    type(v, {u"Привет.", u"как", u"дела", u"у", u"тебя"});
    // The four words after "Привет." hold two runs of three and one run of four, hence three
    // candidates.
    EXPECT_EQ(v.candidateCount(), 3u);
    type(v, {u"Привет.", u"как", u"дела", u"у", u"тебя"});
    std::vector<std::u16string> keys;
    v.forEachPhrase([&keys](const std::u16string& key, const auto&) { keys.push_back(key); });
    EXPECT_EQ(sorted(keys), sorted({u"как дела у", u"дела у тебя", u"как дела у тебя"}));
    // A token ending a sentence may close a phrase.
    LearnedVocabulary closing;
    type(closing, {u"вот", u"и", u"всё."});
    type(closing, {u"вот", u"и", u"всё."});
    // The key folds "ё" to "е" but keeps the closing full stop.
    EXPECT_NE(closing.phrase(u"вот и все."), nullptr);
}

TEST(LearnedVocabulary, StableHash) {
    EXPECT_EQ(LearnedVocabulary::stableHash(u""), 0xcbf29ce484222325ull);
    EXPECT_EQ(LearnedVocabulary::stableHash(u"a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(LearnedVocabulary::stableHash(u"foobar"), 0x85944171f73967e8ull);
}

TEST(LearnedVocabulary, PrefixLookup) {
    LearnedVocabulary v;
    type(v, {u"ель"});
    type(v, {u"ёлка"});
    type(v, {u"еда"});
    // A single letter finds nothing, although three stored words begin with it once "ё" is read as
    // "е".
    EXPECT_TRUE(v.words(u"ё").empty());
    EXPECT_EQ(sorted(v.words(u"Ел")), sorted({u"ель", u"ёлка"}));
    EXPECT_EQ(v.words(u"ёлк"), Words{u"ёлка"});
    EXPECT_EQ(v.words(u"ель"), Words{u"ель"});
    EXPECT_TRUE(v.words(u"ела").empty());
}

TEST(LearnedVocabulary, Forgetting) {
    LearnedVocabulary v;
    type(v, {u"мой", u"кот", u"спит"});
    type(v, {u"твой", u"кот"});
    EXPECT_EQ(v.pairCount(), 3);

    // Only a pair's second word, never learned as a word: nothing changes.
    LearnedVocabulary only = v;
    only.forgetWord(u"нет");
    EXPECT_EQ(only, v);

    // Takes the word out of the entries, the prefix index and the pairs on either side: "мой кот",
    // "кот спит" and "твой кот" all go. A first word left without pairs answers null, not an empty
    // list.
    v.forgetWord(u"Кот");
    EXPECT_EQ(v.wordEntry(u"кот"), nullptr);
    EXPECT_EQ(v.pairCount(), 0);
    EXPECT_EQ(v.pairs(u"мой"), nullptr);
    EXPECT_TRUE(v.words(u"ко").empty());
    EXPECT_NE(v.wordEntry(u"мой"), nullptr);

    type(v, {u"как", u"твои", u"дела"});
    type(v, {u"как", u"твои", u"дела"});
    EXPECT_TRUE(v.forgetPhrase(u"Как твоИ дела"));
    EXPECT_FALSE(v.forgetPhrase(u"как твои дела"));
}

TEST(LearnedVocabulary, WordCapWithHysteresis) {
    LearnedVocabulary v;
    for (std::size_t i = 0; i < 19999; ++i) v.learn(numbered(i), {}, today, everything);
    // The cap of 20000 may be reached exactly; one word more trims to 18000, so 2000 new words fit
    // before the next trim.
    v.learn(numbered(19999), {}, today, everything);
    EXPECT_EQ(v.wordCount(), 20000u);
    v.learn(numbered(20000), {}, today, everything);
    EXPECT_EQ(v.wordCount(), 18000u);
    std::size_t indexed = 0;
    // Each stored word begins with "w" and one further letter, so the 26 prefixes count it once;
    // the sum shows that trimming also removed words from the prefix index.
    for (char16_t c = u'a'; c <= u'z'; ++c) indexed += v.words(std::u16string(u"w") + c).size();
    EXPECT_EQ(indexed, 18000u);
}

TEST(LearnedVocabulary, WordCapDropsTheWeakestAndOnATieTheOlder) {
    LearnedVocabulary v;
    v.learn(u"старое", {}, today - 90, everything);  // weight 2 ninety days ago: worth 1 today
    v.learn(u"старое", {}, today - 90, everything);
    for (std::size_t i = 0; i < 2000; ++i) v.learn(numbered(i), {}, today - 1, everything);  // worth just below 1
    // Two sightings make these 17999 words worth 2 today, above all the others. With "старое" and
    // the 2000 from yesterday they fill the cap exactly.
    for (std::size_t i = 2000; i < 19999; ++i) {
        v.learn(numbered(i), {}, today, everything);
        v.learn(numbered(i), {}, today, everything);
    }
    EXPECT_EQ(v.wordCount(), 20000u);
    v.learn(u"новое", {}, today, everything);  // worth 1 today, as much as the old one
    // The trim from 20001 drops 2001 words: the 2000 worth about 0.99 and one of the two worth
    // exactly 1, where "старое" loses for its earlier day.
    EXPECT_EQ(v.wordCount(), 18000u);
    EXPECT_EQ(v.wordEntry(u"старое"), nullptr);
    EXPECT_NE(v.wordEntry(u"новое"), nullptr);
    EXPECT_EQ(v.wordEntry(numbered(1999)), nullptr);
    EXPECT_NE(v.wordEntry(numbered(2000)), nullptr);
}

TEST(LearnedVocabulary, PairPhraseAndCandidateCaps) {
    // 250 × 250 distinct pairs of 500 words.
    LearnedVocabulary pairs;
    // The remainder picks the second word and the quotient the first, so the 50001 rounds give as
    // many distinct pairs. The last one passes the cap of 50000 and trims to 45000.
    for (std::size_t i = 0; i <= 50000; ++i)
        pairs.learn(numbered(i % 250 + 1000), {numbered(i / 250)}, today, everything);
    EXPECT_EQ(pairs.pairCount(), 45000);
    // Counts the pairs still reachable from their first words, so a pair count that drifted from
    // the stored entries would show.
    std::int64_t counted = 0;
    for (std::size_t i = 0; i < 250; ++i)
        if (const auto* next = pairs.pairs(numbered(i))) counted += static_cast<std::int64_t>(next->size());
    EXPECT_EQ(counted, 45000);

    LearnedVocabulary phrases;
    // The three words are base-40 digits of i, distinct for i below 64000, which covers the loops
    // here.
    const auto triple = [](std::size_t i) {
        return Words{numbered(i % 40), numbered(i / 40 % 40), numbered(i / 1600)};
    };
    // Learned twice each, since a phrase is stored only at its second sighting; 4001 phrases pass
    // the cap of 4000 and leave 3600.
    for (std::size_t i = 0; i <= 4000; ++i) {
        phrases.learn(triple(i)[2], {triple(i)[0], triple(i)[1]}, today, everything);
        phrases.learn(triple(i)[2], {triple(i)[0], triple(i)[1]}, today, everything);
    }
    EXPECT_EQ(phrases.phraseCount(), 3600u);

    LearnedVocabulary candidates;
    // Sightings move forward one day per thousand, from today to 40 days on, so the trim from
    // 40001 to 36000 has an age to go by.
    for (std::size_t i = 0; i <= 40000; ++i)
        candidates.learn(triple(i)[2], {triple(i)[0], triple(i)[1]}, today + static_cast<std::int64_t>(i / 1000),
                         everything);
    EXPECT_EQ(candidates.candidateCount(), 36000u);
    // The newest sightings stay: the last triple is promoted when seen again.
    candidates.learn(triple(40000)[2], {triple(40000)[0], triple(40000)[1]}, today + 40, everything);
    EXPECT_EQ(candidates.phraseCount(), 1u);
}

TEST(LearnedVocabulary, CopiesAreSnapshots) {
    LearnedVocabulary v;
    type(v, {u"мой", u"кот"});
    const LearnedVocabulary snapshot = v;
    type(v, {u"мой", u"пёс"});
    v.forgetWord(u"кот");
    EXPECT_NE(snapshot.wordEntry(u"кот"), nullptr);
    EXPECT_EQ(snapshot.wordEntry(u"пёс"), nullptr);
    EXPECT_EQ(snapshot.wordEntry(u"мой")->count, 1);
    EXPECT_EQ(v.wordEntry(u"мой")->count, 2);
    EXPECT_FALSE(snapshot == v);
}

TEST(LearnedVocabulary, FileRecord) {
    LearnedVocabulary v;
    type(v, {u"Привет,", u"Москва", u"как", u"дела"});
    type(v, {u"Привет,", u"Москва", u"как", u"дела"});
    const auto encoded = v.encoded();
    ASSERT_TRUE(encoded);
    const auto json = parseJson(*encoded);
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["version"], 2);
    const auto read = LearnedVocabulary::fromJson(*json);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, v);
    EXPECT_EQ(read->pairCount(), v.pairCount());
    EXPECT_EQ(read->candidateCount(), 0u);
    EXPECT_EQ(read->words(u"мо"), Words{u"москва"});

    // Phrase texts keep whatever preceded the word, quotes, backslashes and tabs included.
    LearnedVocabulary odd;
    type(odd, {u"\"a\\b\"", u"x\ty", u"слово"});
    type(odd, {u"\"a\\b\"", u"x\ty", u"слово"});
    const auto oddRead = LearnedVocabulary::fromJson(*parseJson(*odd.encoded()));
    ASSERT_TRUE(oddRead);
    EXPECT_EQ(*oddRead, odd);
    EXPECT_EQ(oddRead->phraseCount(), 1u);

    // Count and day are required in an entry, weight is optional. Missing or null sections and
    // another version number are accepted, but one value of the wrong type refuses the whole
    // record. Rows 0 and 5 are used again below by index, so new rows belong at the end.
    const struct {
        const char* json;
        bool readable;
    } cases[] = {
        {R"({"words": {"кот": {"count": 3, "midSentence": 0, "capitalized": 0, "uppercase": 0, "day": 5}}})", true},
        {R"({"words": {"кот": {"count": 3, "weight": 1, "midSentence": 0, "capitalized": 0, "uppercase": 0}}})", false},
        {R"({"version": 7, "words": null, "pairs": null})", true},
        {R"({})", true},
        {R"({"words": []})", false},
        {R"({"pairs": {"a": {"b": {"count": 1, "day": 2}}}})", true},
        {R"({"pairs": {"a": {"b": {"count": 1}}}})", false},
        {R"({"pairs": {"a": 5}})", false},
        {R"({"phrases": {"a b c": {"text": "A b c", "count": 2, "weight": 2.5, "day": 1}}})", true},
        {R"({"phrases": {"a b c": {"text": 5, "count": 2, "day": 1}}})", false},
        {R"({"words": {"кот": {"count": "3", "midSentence": 0, "capitalized": 0, "uppercase": 0, "day": 5}}})", false},
        {R"("words")", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LearnedVocabulary::fromJson(Json::parse(c.json)).has_value(), c.readable) << c.json;
    const auto weightless = LearnedVocabulary::fromJson(Json::parse(cases[0].json));
    // Without a stored weight the count serves instead.
    EXPECT_DOUBLE_EQ(weightless->wordEntry(u"кот")->weight, 3);
    EXPECT_EQ(LearnedVocabulary::fromJson(Json::parse(cases[5].json))->pairCount(), 1);
}

}  // namespace
}  // namespace tekstush
