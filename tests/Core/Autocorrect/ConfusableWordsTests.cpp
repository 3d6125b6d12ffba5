/*
 * Covers words that are spelled correctly but may be the wrong choice: joined or separate writing,
 * тся against ться, and е against ё. The lower-level functions find the alternatives and pick a
 * winner from given scores; WordCorrector puts them into sentence windows and asks a language
 * model for those scores. A fixture stands in for the dictionary and the model, and its record of
 * calls shows what was asked and how many sentence words were to be dropped first. Scores are
 * keyed by the exact continuation text, so spaces and marks in the keys matter.
 */
#include "Core/Autocorrect/AutocorrectRules.h"
#include "Core/Autocorrect/ConfusableWords.h"
#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace tekstush {
namespace {

using Text = std::optional<std::u16string>;
using Words = std::vector<std::u16string>;
using ConfusableWords::Confusion;
using WordCorrector::WordChoice;

// Known Russian words, ё homographs and a model that scores continuation texts from a table; it records
// every call.
struct ConfusionFixture {
    // берёться is no real word, but it is listed so that the pair of берётся passes the dictionary
    // test. The pair of мчится is left out on purpose, to show a candidate being rejected.
    std::set<std::u16string> known{u"учиться", u"учится", u"мчится", u"берётся", u"берёться"};
    std::map<std::u16string, std::u16string> homographs{{u"все", u"всё"}, {u"Все", u"Всё"}};
    // Keys are whole continuations with their leading space, such as " то же", not bare words.
    std::map<std::u16string, double> scores;
    // Read when source() is called, so it has to be set before that; a source made earlier keeps
    // its model.
    bool modelPresent = true;
    struct Call {
        std::size_t dropping;
        Words texts;
    };
    std::vector<Call> calls;

    // The functions capture this fixture by pointer, so the source must not outlive it. Scores and
    // known words are read at call time, which lets a test change them between calls, and separate
    // sources share one call record.
    SpellingSource source() {
        SpellingSource s;
        s.isWord = [this](std::u16string_view word, LayoutLanguage language) {
            return language == LayoutLanguage::russian && known.contains(std::u16string(word));
        };
        s.yoHomograph = [this](std::u16string_view word) -> Text {
            const auto found = homographs.find(std::u16string(word));
            if (found == homographs.end()) return std::nullopt;
            return found->second;
        };
        if (modelPresent)
            s.continuations = [this](std::size_t dropping,
                                     const Words& texts) -> std::optional<std::unordered_map<std::u16string, double>> {
                // The call is recorded before scoring, so a request shows up even when no text has
                // a score.
                calls.push_back({dropping, texts});
                std::unordered_map<std::u16string, double> out;
                // A text absent from the table is left out of the answer instead of getting 0.0,
                // which would beat the negative log scores used here.
                for (const auto& text : texts)
                    if (const auto found = scores.find(text); found != scores.end()) out.emplace(text, found->second);
                return out;
            };
        return s;
    }
    ConfusableWords::WordTest isWord() {
        return [this](std::u16string_view word) { return known.contains(std::u16string(word)); };
    }
    ConfusableWords::FormLookup yo() {
        return [this](std::u16string_view word) -> Text {
            const auto found = homographs.find(std::u16string(word));
            if (found == homographs.end()) return std::nullopt;
            return found->second;
        };
    }
};

// The merged and split maps are as long as the pair list. Two pairs whose folded keys collided
// would leave a map shorter than 26.
TEST(ConfusableWords, Tables) {
    EXPECT_EQ(ConfusableWords::spacingPairs().size(), 26u);
    EXPECT_EQ(ConfusableWords::merged().size(), 26u);
    EXPECT_EQ(ConfusableWords::split().size(), 26u);
    EXPECT_EQ(ConfusableWords::samyForms().size(), 12u);
    // Keys are folded, values as written.
    EXPECT_EQ(ConfusableWords::merged().at(u"причем"), u"при чём");
    EXPECT_EQ(ConfusableWords::split().at(u"на счет"), u"насчёт");
    EXPECT_EQ(ConfusableWords::split().at(u"во время"), u"вовремя");
}

// Works on the letters alone, with no dictionary, so мотся is turned though it is no word. The
// length limit shows where a soft sign is added: отся stays, while the bare ending ться still
// gives тся. The inserted or removed letter follows the word's case.
TEST(ConfusableWords, ReflexivePairs) {
    const struct {
        std::u16string_view word;
        Text expected;
    } cases[] = {
        {u"учиться", u"учится"}, {u"учится", u"учиться"}, {u"Учится", u"Учиться"}, {u"УЧИТЬСЯ", u"УЧИТСЯ"},
        {u"мотся", u"моться"},  // five letters: the shortest that is turned
        {u"отся", std::nullopt}, {u"тся", std::nullopt},  {u"ться", u"тся"},       {u"учит", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ConfusableWords::reflexivePair(c.word), c.expected) << utf8(c.word);
}

TEST(ConfusableWords, Confusions) {
    ConfusionFixture f;
    using K = Confusion::Kind;
    // A confusion needs a usable alternative, and the ё kind runs one way: все offers всё, but всё
    // offers nothing. Two words match as an ordered pair, so "этому по" gives none, and a leading
    // capital moves to the joined form, as in И так to Итак.
    const struct {
        Words words;
        std::optional<Confusion> expected;
    } cases[] = {
        {{u"тоже"}, Confusion{K::spacing, {u"то же"}}},
        {{u"Тоже"}, Confusion{K::spacing, {u"То же"}}},
        {{u"причем"}, Confusion{K::spacing, {u"при чём"}}},
        {{u"то", u"же"}, Confusion{K::spacing, {u"тоже"}}},
        {{u"И", u"так"}, Confusion{K::spacing, {u"Итак"}}},
        {{u"учится"}, Confusion{K::reflexive, {u"учиться"}}},
        {{u"мчится"}, std::nullopt},                             // мчиться is no word
        {{u"берётся"}, Confusion{K::reflexive, {u"берёться"}}},  // a word with ё still has its pair
        {{u"все"}, Confusion{K::yo, {u"всё"}}},
        {{u"всё"}, std::nullopt},
        {{u"кто-то"}, std::nullopt},
        {{u"5й"}, std::nullopt},
        {{u""}, std::nullopt},
        {{u"по", u"этому", u"делу"}, std::nullopt},
        {{u"этому", u"по"}, std::nullopt},
    };
    // The failure message reads front(), so a case needs at least one word; the empty input is a
    // list holding one empty string.
    for (const auto& c : cases)
        EXPECT_EQ(ConfusableWords::confusion(c.words, f.isWord(), f.yo()), c.expected) << utf8(c.words.front());
}

// This fix needs no scores: тоже before a form of самый is taken as wrong outright. Only the
// replacement for the previous word is returned, with its opening mark kept. A mark between the
// two words cancels it, a mark after the second does not, and самолёт shows that the whole next
// word is compared.
TEST(ConfusableWords, CertainFix) {
    const struct {
        std::u16string_view previous, next;
        Text expected;
    } cases[] = {
        {u"тоже", u"самое", u"то же"},      {u"Тоже", u"самое", u"То же"},      {u"ТОЖЕ", u"САМОЕ", u"ТО ЖЕ"},
        {u"(тоже", u"самое", u"(то же"},    {u"тоже", u"самое,", u"то же"},     {u"тоже", u"самых", u"то же"},
        {u"тоже,", u"самое", std::nullopt}, {u"тоже", u"«самое", std::nullopt}, {u"тоже", u"самолёт", std::nullopt},
        {u"также", u"самое", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfusableWords::certainFix(c.previous, c.next), c.expected) << utf8(c.previous);
}

TEST(ConfusableWords, ChoiceNeedsTheKindsAdvantage) {
    using K = Confusion::Kind;
    // The scores pin the margins. For spacing, -3.0 against -5.0 is a lead of 2.0 and wins, while
    // -3.1 leads by 1.9 and loses. For ё the margin is negative: -6.0 against -5.0 still wins.
    // Without a score for the typed form there is nothing to measure against, so it stays.
    const struct {
        K kind;
        std::map<std::u16string, double> scores;
        std::u16string expected;
    } cases[] = {
        {K::spacing, {{u"a", -5.0}, {u"b", -3.0}}, u"b"},
        {K::spacing, {{u"a", -5.0}, {u"b", -3.1}}, u"a"},
        {K::reflexive, {{u"a", -5.0}, {u"b", -3.0}}, u"b"},
        {K::yo, {{u"a", -5.0}, {u"b", -6.0}}, u"b"},  // ё wins unless more than 1.0 below
        {K::yo, {{u"a", -5.0}, {u"b", -6.1}}, u"a"},
        {K::spacing, {{u"b", 0.0}}, u"a"},  // no score for the typed form
        {K::spacing, {{u"a", -5.0}}, u"a"},
        {K::spacing, {{u"a", -5.0}, {u"b", -1.0}, {u"c", -1.0}}, u"b"},  // the first of equals
        {K::spacing, {{u"a", -5.0}, {u"b", -4.0}, {u"c", -2.0}}, u"c"},
    };
    for (const auto& c : cases) {
        // Both b and c are offered in each case, though c often has no score; a candidate without
        // one is passed over and does not block the other.
        const Confusion confusion{c.kind, {u"b", u"c"}};
        EXPECT_EQ(ConfusableWords::choose(u"a", confusion, c.scores), c.expected);
    }
}

TEST(ConfusableWords, ChooseScoresEachCandidateInItsSentence) {
    ConfusionFixture f;
    AutocorrectRules rules;
    f.scores = {{u" (тоже,", -9.0}, {u" (то же,", -6.0}};
    // Outer marks travel with the word: they are part of the scored text and return in the result,
    // while the comparison for a confusion ignores them.
    EXPECT_EQ(WordCorrector::choose({u"(тоже,"}, u"", rules, f.source(), f.source().continuations), Text(u"(то же,"));
    ASSERT_EQ(f.calls.size(), 1u);
    EXPECT_EQ(f.calls[0].dropping, 0u);  // the current word is not part of the sentence yet
    EXPECT_EQ(f.calls[0].texts, (Words{u" (тоже,", u" (то же,"}));

    f.calls.clear();
    f.scores = {{u" по этому делу", -9.0}, {u" поэтому делу", -6.0}};
    // With a right context the pair is already in the sentence, so two words are dropped before
    // scoring. The context is scored as well but is not part of the returned text.
    EXPECT_EQ(WordCorrector::choose({u"по", u"этому"}, u" делу", rules, f.source(), f.source().continuations),
              Text(u"поэтому"));
    EXPECT_EQ(f.calls.at(0).dropping, 2u);

    // Marks inside the window, a word of another script, an ignored word or a closed gate: nothing is asked.
    f.calls.clear();
    EXPECT_EQ(WordCorrector::choose({u"по,", u"этому"}, u"", rules, f.source(), f.source().continuations),
              std::nullopt);
    EXPECT_EQ(WordCorrector::choose({u"по", u"(этому"}, u"", rules, f.source(), f.source().continuations),
              std::nullopt);
    EXPECT_EQ(WordCorrector::choose({u"tozhe"}, u"", rules, f.source(), f.source().continuations), std::nullopt);
    AutocorrectRules ignoring;
    // The ignored word is in small letters and the typed one has a capital, so the match must
    // disregard case.
    ignoring.ignoredWords = {u"тоже"};
    EXPECT_EQ(WordCorrector::choose({u"Тоже"}, u"", ignoring, f.source(), f.source().continuations), std::nullopt);
    AutocorrectRules closed;
    closed.fixesWordChoice = false;
    EXPECT_EQ(WordCorrector::choose({u"тоже"}, u"", closed, f.source(), f.source().continuations), std::nullopt);
    // The record was cleared before the first of these five calls, so one check covers them
    // together.
    EXPECT_TRUE(f.calls.empty());

    // The winner is an ignored word.
    f.scores = {{u" тоже", -9.0}, {u" то же", -6.0}};
    // то же leads by 3.0, more than the spacing margin of 2.0, so the ignored list is what holds
    // the result back.
    AutocorrectRules ignoringWinner;
    ignoringWinner.ignoredWords = {u"то же"};
    EXPECT_EQ(WordCorrector::choose({u"тоже"}, u"", ignoringWinner, f.source(), f.source().continuations),
              std::nullopt);
}

TEST(ConfusableWords, WordChoiceWithoutTheModel) {
    ConfusionFixture f;
    f.modelPresent = false;
    AutocorrectRules rules;
    // Arguments run backwards through the sentence: current word, previous, the one before. The
    // number in the result says how many words before the current one the text replaces, so 1 here
    // covers both тоже and самое.
    EXPECT_EQ(WordCorrector::wordChoice(u"самое", u"тоже", std::nullopt, false, rules, f.source()),
              (WordChoice{u"то же самое", 1}));
    EXPECT_EQ(WordCorrector::wordChoice(u"самое", u"тоже,", std::nullopt, false, rules, f.source()), std::nullopt);
    AutocorrectRules ignoring;
    ignoring.ignoredWords = {u"тоже"};
    EXPECT_EQ(WordCorrector::wordChoice(u"самое", u"Тоже", std::nullopt, false, ignoring, f.source()), std::nullopt);
    // The fix that needs no model obeys the same switch as the weighed ones.
    AutocorrectRules yoOnly;
    yoOnly.fixesWordChoice = false;
    EXPECT_EQ(WordCorrector::wordChoice(u"самое", u"тоже", std::nullopt, false, yoOnly, f.source()), std::nullopt);
}

TEST(ConfusableWords, WordChoiceWindows) {
    ConfusionFixture f;
    AutocorrectRules rules;
    // Clearing the record first makes f.calls describe the latest choice alone. The source is
    // built anew each time, so a change to modelPresent takes effect at the next call.
    const auto choice = [&](std::u16string current, Text previous, Text earlier, bool endsText,
                            const AutocorrectRules& r) {
        f.calls.clear();
        return WordCorrector::wordChoice(current, previous, earlier, endsText, r, f.source());
    };

    // A word followed by Space waits for the next word...
    f.scores = {{u" учится", -9.0}, {u" учиться", -1.0}};
    // учиться leads by 8.0 here, so the missing result comes from waiting and not from the scores.
    EXPECT_EQ(choice(u"учится", u"он", std::nullopt, false, rules), std::nullopt);
    // ...unless it ends the text or a sentence.
    EXPECT_EQ(choice(u"учится", u"он", std::nullopt, true, rules), (WordChoice{u"учиться", 0}));
    f.scores = {{u" учится.", -9.0}, {u" учиться.", -1.0}};
    EXPECT_EQ(choice(u"учится.", u"он", std::nullopt, false, rules), (WordChoice{u"учиться.", 0}));

    // The previous word is judged with the current one as its right context.
    f.scores = {{u" учиться в", -9.0}, {u" учится в", -1.0}};
    // в is scored as context and returned unchanged, so the replacement text spans both words and
    // the count is 1.
    EXPECT_EQ(choice(u"в", u"учиться", u"он", false, rules), (WordChoice{u"учится в", 1}));
    ASSERT_EQ(f.calls.size(), 1u);
    EXPECT_EQ(f.calls[0].dropping, 1u);
    // Not after a sentence end.
    EXPECT_EQ(choice(u"В", u"учиться.", u"он", false, rules), std::nullopt);

    // по этому, then a third word: the pair is weighed before этому alone.
    f.scores = {{u" по этому делу", -9.0}, {u" поэтому делу", -1.0}};
    // The count of 2 reaches back over этому and по. The right context делу has to be typed first,
    // so the pair is settled one word late.
    EXPECT_EQ(choice(u"делу", u"этому", u"по", false, rules), (WordChoice{u"поэтому делу", 2}));
    ASSERT_FALSE(f.calls.empty());
    EXPECT_EQ(f.calls[0].texts, (Words{u" по этому делу", u" поэтому делу"}));
    EXPECT_EQ(f.calls[0].dropping, 2u);

    // The current pair at the end of the text.
    f.scores = {{u" то же", -9.0}, {u" тоже", -1.0}};
    EXPECT_EQ(choice(u"же", u"то", std::nullopt, true, rules), (WordChoice{u"тоже", 1}));
    // The pair's request is the last one made; how many came before it is left open. Only то is
    // dropped, since же has not entered the sentence yet.
    EXPECT_EQ(f.calls.back().dropping, 1u);

    // With word choice off only ё homographs are weighed.
    AutocorrectRules yoOnly;
    yoOnly.fixesWordChoice = false;
    f.scores = {{u" все", -5.0}, {u" всё", -5.5}, {u" учится", -9.0}, {u" учиться", -1.0}};
    // всё scores 0.5 lower and still wins, being within the 1.0 allowed for ё.
    EXPECT_EQ(choice(u"все", std::nullopt, std::nullopt, true, yoOnly), (WordChoice{u"всё", 0}));
    // A lead of 8.0 would be ample, so it is the switched-off word choice that stops this one.
    EXPECT_EQ(choice(u"учится", std::nullopt, std::nullopt, true, yoOnly), std::nullopt);
    // Both off: nothing at all is asked.
    AutocorrectRules none = yoOnly;
    none.restoresYoByContext = false;
    EXPECT_EQ(choice(u"все", std::nullopt, std::nullopt, true, none), std::nullopt);
    EXPECT_TRUE(f.calls.empty());

    // Without the model there is no weighing.
    f.modelPresent = false;
    EXPECT_EQ(choice(u"все", std::nullopt, std::nullopt, true, rules), std::nullopt);
}

}  // namespace
}  // namespace tekstush
