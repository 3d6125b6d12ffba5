/*
 * Checks WordCorrector from its helpers up to the whole decision. The first tests cover edit
 * distance, function words, name detection and context as plain functions. The later ones run
 * spellingFix against FakeSpelling, whose tables supply a correction, further guesses and
 * optionally a chooser, and check which proposals survive the filters for distance, completions,
 * dropped function words and splits. No result from spellingFix means that the typed word stays as
 * it is.
 */
#include "Core/Autocorrect/AutocorrectRules.h"
#include "Core/Autocorrect/SpellingFix.h"
#include "Core/Autocorrect/SpellingSource.h"
#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Languages.h"

#include <gtest/gtest.h>

#include <map>

namespace tekstush {
namespace {

using testing::en;
using testing::ru;

using Text = std::optional<std::u16string>;

// A spell checker that knows one correction and a list of guesses per word, and a chooser that answers
// from a table; it records what it was asked.
struct FakeSpelling {
    std::map<std::u16string, std::u16string> corrections;
    std::map<std::u16string, std::vector<std::u16string>> guesses;
    // Counts correction lookups, not calls for guesses, so a test can tell a word that was never
    // looked up from one whose correction was rejected.
    int asked = 0;
    std::optional<std::u16string> chosen;
    // Read when source() runs, so it must be set before that call. While false, choose stays empty
    // and spellingFix has to decide without a chooser.
    bool hasChooser = false;
    std::vector<std::u16string> offered;

    // The callbacks capture this and read the tables when they are called, so the fake must
    // outlive the source, and changes to the tables or to chosen are seen even by a source built
    // earlier.
    SpellingSource source() {
        SpellingSource s;
        s.correction = [this](std::u16string_view word, SpellingSource::Context, LayoutLanguage) -> Text {
            ++asked;
            const auto found = corrections.find(std::u16string(word));
            if (found == corrections.end()) return std::nullopt;
            return found->second;
        };
        s.guesses = [this](std::u16string_view word, SpellingSource::Context, LayoutLanguage) {
            const auto found = guesses.find(std::u16string(word));
            return found == guesses.end() ? std::vector<std::u16string>{} : found->second;
        };
        if (hasChooser)
            s.choose = [this](std::u16string_view, const std::vector<std::u16string>& candidates, LayoutLanguage) {
                // Keeps just the latest list, which lets a test inspect the candidates after
                // filtering and recasing.
                offered = candidates;
                return chosen;
            };
        return s;
    }
};

// In optimal string alignment a swapped pair cannot be edited again. With free transpositions abc
// becomes ac and then ca in 2 steps; here the letters of a swapped pair must stay adjacent, so the
// result is 3. For привет and превед the two edits are и to е and т to д.
TEST(SpellingFix, EditDistanceIsOptimalStringAlignment) {
    const struct {
        std::u16string_view a, b;
        int expected;
    } cases[] = {
        {u"", u"", 0},
        {u"", u"кот", 3},
        {u"кот", u"", 3},
        {u"кот", u"кот", 0},
        {u"кот", u"кто", 1},    // one transposition
        {u"ЁЖИК", u"ежик", 0},  // folded: case and ё do not count
        {u"привет", u"превед", 2},
        {u"kitten", u"sitting", 3},
        {u"abc", u"ca", 3},  // no edit of a transposed pair: not 2 as with free transpositions
        {u"teh", u"the", 1},
        {u"e\u0301ab", u"eab", 1},  // a combining accent makes one character with its letter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.a) + " | " + utf8(c.b));
        EXPECT_EQ(WordCorrector::editDistance(c.a, c.b), c.expected);
        // The distance must not depend on the order of its arguments, so each pair is also
        // measured in reverse.
        EXPECT_EQ(WordCorrector::editDistance(c.b, c.a), c.expected);
    }
}

TEST(SpellingFix, FunctionWordTables) {
    EXPECT_EQ(WordCorrector::functionWords(ru).size(), 25u);
    EXPECT_EQ(WordCorrector::functionWords(en).size(), 25u);
    EXPECT_TRUE(WordCorrector::functionWords(ru).contains(u"же"));
    EXPECT_TRUE(WordCorrector::functionWords(en).contains(u"every"));
    EXPECT_FALSE(WordCorrector::functionWords(ru).contains(u"the"));
}

// True when the typed word is a function word followed directly by the candidate, as in и + собой.
// Such a correction would silently delete a word the user typed. Case is folded, the table of the
// given language is used, and a doubled first letter counts as a typo instead.
TEST(SpellingFix, DroppedLeadingFunctionWord) {
    const struct {
        std::u16string_view candidate, word;
        LayoutLanguage language;
        bool expected;
    } cases[] = {
        // clang-format off
        {u"собой", u"исобой", ru, true},
        {u"собой", u"ссобой", ru, false},  // a doubled first letter, not the preposition с
        {u"собой", u"Исобой", ru, true},
        {u"дом", u"вдом", ru, true},
        {u"дом", u"надом", ru, true},
        {u"дом", u"хдом", ru, false},      // not a function word
        {u"собой", u"собой", ru, false},   // not shorter
        {u"book", u"thebook", en, true},
        {u"book", u"inbook", ru, false},   // the other language's table
        {u"ёлка", u"вёлка", ru, true},
        // clang-format on
    };
    for (const auto& c : cases)
        EXPECT_EQ(WordCorrector::dropsLeadingFunctionWord(c.candidate, c.word, c.language), c.expected);
}

TEST(SpellingFix, NamesAndContext) {
    using O = std::optional<std::u16string>;
    // A name needs a capital followed by lower-case letters, and a preceding word that does not
    // end a sentence. With no preceding word the capital may merely mark a sentence start, so the
    // answer is no.
    EXPECT_TRUE(WordCorrector::looksLikeName(u"Петров", O(u"сказал")));
    EXPECT_FALSE(WordCorrector::looksLikeName(u"Петров", O(u"сказал.")));  // sentence start
    EXPECT_FALSE(WordCorrector::looksLikeName(u"Петров", std::nullopt));
    EXPECT_FALSE(WordCorrector::looksLikeName(u"ПЕТРОВ", O(u"сказал")));
    EXPECT_FALSE(WordCorrector::looksLikeName(u"петров", O(u"сказал")));
    EXPECT_FALSE(WordCorrector::looksLikeName(u"Я", O(u"сказал")));  // one letter
    EXPECT_TRUE(WordCorrector::looksLikeName(u"Мари-луиза", O(u"и")));

    EXPECT_EQ(WordCorrector::context(std::nullopt, std::nullopt, ru), std::nullopt);
    EXPECT_EQ(WordCorrector::context(O(u"(очень"), std::nullopt, ru), O(u"очень"));
    // The nearest word is passed first and the earlier one second, but the result is in reading
    // order. Outer punctuation is trimmed: "очень," after "было" gives "было очень". A sentence
    // end or the other language cuts the context at that point, and losing the nearest word loses
    // the earlier one too.
    EXPECT_EQ(WordCorrector::context(O(u"очень,"), O(u"было"), ru), O(u"было очень"));
    EXPECT_EQ(WordCorrector::context(O(u"очень"), O(u"было."), ru), O(u"очень"));   // earlier ends a sentence
    EXPECT_EQ(WordCorrector::context(O(u"очень"), O(u"very"), ru), O(u"очень"));    // earlier of the other language
    EXPECT_EQ(WordCorrector::context(O(u"очень."), O(u"было"), ru), std::nullopt);  // the word starts a sentence
    EXPECT_EQ(WordCorrector::context(O(u"very"), std::nullopt, ru), std::nullopt);
    EXPECT_EQ(WordCorrector::context(O(u"123"), std::nullopt, ru), std::nullopt);
}

TEST(SpellingFix, AcceptsTypoFixesOnly) {
    FakeSpelling f;
    f.corrections = {
        {u"превет", u"привет"},
        {u"Превет", u"привет"},
        {u"ПРЕВЕТ", u"привет"},
        {u"Привет", u"привет"},
        {u"приве", u"привет"},
        {u"привӗ", u"привет"},
        {u"приве", u"привет"},
        {u"упровлающей", u"управляющий"},
        {u"рукавадитиль", u"руководитель"},
        {u"ссобой", u"собой"},
        {u"исобой", u"собой"},
        {u"кот", u"кит-кэт"},
        {u"дом", u"домик"},
        {u"ддд", std::u16string(41, u'д')},
    };
    // This guess continues the typed word with four more letters, so it is treated as a completion
    // and refused. For приве the guess is just one letter longer and passes as a typo.
    f.corrections[u"приветс"] = u"приветствие";
    const AutocorrectRules rules;
    // The two long words show how the allowed distance grows with length. Both need three
    // substitutions: упровлающей changes о, а and е and is refused at 11 letters, while
    // рукавадитиль changes а, а and и and is accepted at 12.
    const struct {
        std::u16string_view word;
        Text expected;
    } cases[] = {
        {u"превет", u"привет"},
        {u"Превет", u"Привет"},  // the typed case carries over
        {u"ПРЕВЕТ", u"ПРИВЕТ"},
        {u"Привет", std::nullopt},           // only the case would change
        {u"приве", u"привет"},               // one letter longer: a typo, not a completion
        {u"приветс", std::nullopt},          // a completion
        {u"упровлающей", std::nullopt},      // distance 3 in 11 characters
        {u"рукавадитиль", u"руководитель"},  // distance 3 in 12 characters
        {u"ссобой", u"собой"},
        {u"исобой", std::nullopt},  // drops the conjunction и
        {u"кот", std::nullopt},     // too far from the word
        {u"дом", std::nullopt},     // completion
        {u"ддд", std::nullopt},     // guess too long
        {u"нечто", std::nullopt},   // no correction
        {u"пРевет", std::nullopt},  // no word shape
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.word));
        EXPECT_EQ(WordCorrector::spellingFix(c.word, std::nullopt, ru, rules, f.source()), c.expected);
    }
}

TEST(SpellingFix, ShortWordsNeverReachTheSpellChecker) {
    FakeSpelling f;
    f.corrections = {{u"вм", u"вам"}, {u"hte", u"the"}};
    // The table does hold a correction for вм, so the empty result together with a zero count
    // shows that two letters stop the lookup itself. The three letters of hte are enough for it.
    EXPECT_EQ(WordCorrector::spellingFix(u"вм", std::nullopt, ru, AutocorrectRules{}, f.source()), std::nullopt);
    EXPECT_EQ(f.asked, 0);
    EXPECT_EQ(WordCorrector::spellingFix(u"hte", std::nullopt, en, AutocorrectRules{}, f.source()), Text(u"the"));
    EXPECT_EQ(f.asked, 1);
}

// A split is accepted when the guess adds nothing but a separator and one of the parts is a
// function word: вдом becomes "в дом". The typed capital carries over to the first part.
TEST(SpellingFix, Splits) {
    FakeSpelling f;
    f.corrections = {{u"вдом", u"в дом"},    {u"Вдом", u"в дом"}, {u"новыйдом", u"новый дом"},
                     {u"вдоме", u"в доме!"}, {u"alot", u"a lot"}, {u"вкино", u"в кино фильм"},
                     {u"ктото", u"кто-то"},  {u"вдомм", u"в дом"}};
    AutocorrectRules rules;
    EXPECT_EQ(WordCorrector::spellingFix(u"вдом", std::nullopt, ru, rules, f.source()), Text(u"в дом"));
    EXPECT_EQ(WordCorrector::spellingFix(u"Вдом", std::nullopt, ru, rules, f.source()), Text(u"В дом"));
    EXPECT_EQ(WordCorrector::spellingFix(u"alot", std::nullopt, en, rules, f.source()), Text(u"a lot"));
    EXPECT_EQ(WordCorrector::spellingFix(u"новыйдом", std::nullopt, ru, rules, f.source()),
              std::nullopt);  // no function word
    EXPECT_EQ(WordCorrector::spellingFix(u"вдоме", std::nullopt, ru, rules, f.source()),
              std::nullopt);  // a mark in a part
    EXPECT_EQ(WordCorrector::spellingFix(u"вкино", std::nullopt, ru, rules, f.source()),
              std::nullopt);  // more than separators
    // Joining "в дом" gives вдом, not вдомм, so this guess changes letters as well as adding a
    // space and is refused.
    EXPECT_EQ(WordCorrector::spellingFix(u"вдомм", std::nullopt, ru, rules, f.source()), std::nullopt);
    // The same word that was split above now stays, so the setting alone decides.
    rules.splitsWords = false;
    EXPECT_EQ(WordCorrector::spellingFix(u"вдом", std::nullopt, ru, rules, f.source()), std::nullopt);
}

TEST(SpellingFix, ChooserSeesFilteredCandidates) {
    FakeSpelling f;
    f.hasChooser = true;
    f.corrections = {{u"Превет", u"привет"}};
    // The correction is recased to Привет and heads the list, so both spellings of it here are
    // duplicates. Предмет, привес and прелат are two edits from the typed word and преет is one,
    // so they stay. Прелесть and пребыл need three and превратить at least four, so they are
    // dropped, as is the guess with a space.
    f.guesses[u"Превет"] = {u"привет",   u"Привет", u"пр евет", u"превратить", u"предмет",
                            u"прелесть", u"привес", u"пребыл",  u"прелат",     u"преет"};
    const AutocorrectRules rules;
    // A chooser that gives no answer does not block the fix: the checker's own correction is used.
    f.chosen = std::nullopt;
    EXPECT_EQ(WordCorrector::spellingFix(u"Превет", std::nullopt, ru, rules, f.source()), Text(u"Привет"));
    // Duplicates, splits and words too far away are skipped; at most five candidates.
    EXPECT_EQ(f.offered, (std::vector<std::u16string>{u"Привет", u"Предмет", u"Привес", u"Прелат", u"Преет"}));

    f.chosen = u"Предмет";
    EXPECT_EQ(WordCorrector::spellingFix(u"Превет", std::nullopt, ru, rules, f.source()), Text(u"Предмет"));
    // The chooser's answer is compared with the typed word after folding case and ё, so even
    // ПРЕВЁТ counts as keeping Превет and yields no fix.
    for (std::u16string typed : {u"Превет", u"превет", u"ПРЕВЁТ"}) {
        f.chosen = typed;  // the typed word stays
        EXPECT_EQ(WordCorrector::spellingFix(u"Превет", std::nullopt, ru, rules, f.source()), std::nullopt);
    }
}

}  // namespace
}  // namespace tekstush
