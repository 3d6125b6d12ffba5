/*
 * Exercises the restoration of ё in running text, from word look-up to the final string.
 * Preparation replaces the words whose ё is certain and lists the ambiguous ones with their
 * position and surrounding context. A scorer then rates the е and ё readings of each listed word,
 * and applying those scores to the prepared text settles them. The last tests run the whole chain
 * through the restorer, alone and inside the typography correction. Small fixed lists feed the
 * earlier tests, so their expected words do not depend on the shipped ones.
 */
#include "Core/Autocorrect/YoRestoration.h"

#include "Core/Autocorrect/YoDictionary.h"
#include "Core/Typography/TypographyCorrection.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using YoRestoration::Homograph;

// This list and the next share ещё and всё-таки on purpose: with both lists offering an answer,
// the tests can tell which one is preferred.
const YoDictionary& certainList() {
    static const YoDictionary list(u"ёлк\tа|и|е\nещё\nкто-то\nвсё-таки\nпришёл\n");
    return list;
}
const YoDictionary& homographList() {
    static const YoDictionary list(u"всё\nнёбо\nещё\nвсё-таки\n");
    return list;
}

// Binds both fixed lists as look-ups, the certain one first and the homographs second; swapping
// them would list certain words for scoring instead of replacing them.
YoRestoration::Prepared prepare(std::u16string_view text) {
    return YoRestoration::prepare(
        text, [](std::u16string_view w) { return certainList().yoForm(w); },
        [](std::u16string_view w) { return homographList().yoForm(w); });
}

TEST(YoRestoration, ReplacesCertainWordsAndListsHomographs) {
    const auto prepared = prepare(u"Елка, все, ЕЛКИ и небо.");
    EXPECT_EQ(prepared.text, u"Ёлка, все, ЁЛКИ и небо.");
    ASSERT_EQ(prepared.homographs.size(), 2u);
    // The position counts UTF-16 units: "Ёлка, " takes 6. Replacing е by ё keeps the length, so
    // positions hold in the original and the prepared text alike. The second word starts at 18 by
    // the same count.
    EXPECT_EQ(prepared.homographs[0], (Homograph{6, 3, u"все", u"всё", u"Ёлка, ", u", ЁЛКИ и"}));
    EXPECT_EQ(prepared.homographs[1], (Homograph{18, 4, u"небо", u"нёбо", u"Ёлка, все, ЁЛКИ и ", u"."}));
}

TEST(YoRestoration, WordsThatAreLeftAlone) {
    const struct {
        std::u16string text, expected;
    } cases[] = {
        {u"ёлка и ЁЛКИ", u"ёлка и ЁЛКИ"},  // already with ё
        {u"мост", u"мост"},                // no е
        {u"\u0435лкa", u"\u0435лкa"},      // a Latin "a" makes the word no Russian one
        {u"elka 42", u"elka 42"},
        {u"кто-то пришел", u"кто-то пришёл"},  // the hyphenated word is one word
        {u"все-таки", u"всё-таки"},
        {u"кто- то", u"кто- то"},  // a hyphen before a space ends the word
        {u"еще", u"ещё"},          // certain wins over homograph: never listed
        {u"", u""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(prepare(cases[i].text).text, cases[i].expected) << "case " << i;
    EXPECT_TRUE(prepare(u"еще").homographs.empty());
    // Besides the precedence of the certain list, this shows that a hyphenated word is not split:
    // a separate "все" would have been found among the homographs.
    EXPECT_TRUE(prepare(u"все-таки").homographs.empty());
}

TEST(YoRestoration, ContextsIncludeCertainReplacementsElsewhere) {
    const auto prepared = prepare(u"все небо и елка");
    ASSERT_EQ(prepared.homographs.size(), 2u);
    // Although "елка" comes after this homograph, it is already restored here, so contexts are cut
    // only once the certain words have been replaced throughout. Other homographs stay as typed,
    // as "небо" does.
    EXPECT_EQ(prepared.homographs[0].right, u" небо и ёлка");
    EXPECT_EQ(prepared.homographs[1].left, u"все ");
    EXPECT_EQ(prepared.homographs[1].right, u" и ёлка");
}

TEST(YoRestoration, RightContextEndsAtASentenceMarkOrTheThirdWord) {
    // Words are runs between spaces, so the comma directly after the starting point uses up one of
    // the three, leaving room for two real words. Without it, as in the next case, three fit.
    EXPECT_EQ(YoRestoration::rightContext(u"x, потом он ушёл домой", 1), u", потом он");
    EXPECT_EQ(YoRestoration::rightContext(u"x потом он ушёл домой", 1), u" потом он ушёл");
    // The closing mark belongs to the context; a line break ends it in the same way and is kept
    // too.
    EXPECT_EQ(YoRestoration::rightContext(u"x он! Потом", 1), u" он!");
    EXPECT_EQ(YoRestoration::rightContext(u"x он…", 1), u" он…");
    EXPECT_EQ(YoRestoration::rightContext(u"x он\nпотом", 1), u" он\n");
    EXPECT_EQ(YoRestoration::rightContext(u"x  он\u00a0\u00a0там", 1), u"  он\u00a0\u00a0там");
    EXPECT_EQ(YoRestoration::rightContext(u"x", 1), u"");
}

TEST(YoRestoration, LeftContextKeepsTheLast200CharactersFromAWord) {
    const std::u16string run(300, u'ж');
    // With no word start inside the last 200 characters there is nowhere better to begin, so the
    // run is cut in the middle instead of leaving the context empty.
    EXPECT_EQ(YoRestoration::leftContext(run, 300), std::u16string(200, u'ж'));
    const std::u16string words =
        std::u16string(150, u'а') + u" " + std::u16string(60, u'б') + u" " + std::u16string(60, u'в');
    // The text has 272 characters, so the last 200 begin at index 72, inside the first word. Its
    // remaining 78 letters and the space are dropped, leaving 121 characters of whole words.
    EXPECT_EQ(YoRestoration::leftContext(words, words.size()),
              std::u16string(60, u'б') + u" " + std::u16string(60, u'в'));
    const std::u16string exact(200, u'г');
    EXPECT_EQ(YoRestoration::leftContext(exact + u" все", 200), exact);  // 200 characters stay whole
}

TEST(YoRestoration, ScoresDecideEachHomographIndependently) {
    const auto prepared = prepare(u"все видят небо и все");
    ASSERT_EQ(prepared.homographs.size(), 3u);
    // Each pair holds the score of е, then of ё, and ё wins when it trails by no more than 1. In
    // the first case −12.8 against −12.0 is within that margin, while −13.5 is not. A missing
    // score, or one that is no pair, keeps the word as typed.
    const struct {
        YoRestoration::Scores scores;
        std::u16string expected;
    } cases[] = {
        {{std::vector<double>{-12.0, -12.8}, std::vector<double>{-12.0, -13.5}, std::nullopt}, u"всё видят небо и все"},
        {{std::vector<double>{-3.0, -4.0}, std::vector<double>{-5.0, -5.0}, std::vector<double>{-1.0, 2.0}},
         u"всё видят нёбо и всё"},  // −1 exactly and a tie choose ё
        {{std::vector<double>{-3.0}, std::vector<double>{-3.0, -3.0, -3.0}}, u"все видят небо и все"},  // no opinion
        {{std::vector<double>{-3.0, -4.0000001}}, u"все видят небо и все"},
        {{}, u"все видят небо и все"},
        {{std::nullopt, std::nullopt, std::vector<double>{0.0, 0.0}, std::vector<double>{0.0, 0.0}},
         u"все видят небо и всё"},  // extra scores are ignored
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(YoRestoration::apply(cases[i].scores, prepared.text, prepared.homographs), cases[i].expected)
            << "case " << i;
}

TEST(YoRestoration, SequenceScorerAsksOnceAndPairsTheSums) {
    const auto prepared = prepare(u"все видят небо");
    ASSERT_EQ(prepared.homographs.size(), 2u);
    using Answers = std::vector<std::optional<std::vector<double>>>;
    std::vector<std::vector<std::u16string>> asked;
    const auto scorerAnswering = [&asked](std::optional<Answers> answers) {
        // The answers are captured by copy because the returned scorer outlives this lambda's
        // parameter; the record is captured by reference so that the test sees what was asked.
        return YoRestoration::sequenceScorer([&asked, answers](const std::vector<std::u16string>& texts) {
            asked.push_back(texts);
            return answers;
        });
    };
    // Each homograph takes two consecutive answers, and the token scores of each are summed: −1
    // and −2 give −3 for е, −0.5 twice gives −1 for ё. When answers run out, the result is shorter
    // than the list of homographs.
    const struct {
        const char* name;
        std::optional<Answers> answers;
        YoRestoration::Scores expected;
    } cases[] = {
        {"token scores summed, е then ё",
         Answers{std::vector<double>{-1, -2}, std::vector<double>{-0.5, -0.5}, std::vector<double>{-4},
                 std::vector<double>{-9}},
         {std::vector<double>{-3, -1}, std::vector<double>{-4, -9}}},
        {"a text without scores leaves its word undecided",
         Answers{std::vector<double>{-1}, std::nullopt, std::vector<double>{-4}, std::vector<double>{-3}},
         {std::nullopt, std::vector<double>{-4, -3}}},
        {"an odd number of answers: the last pair is none", Answers{std::vector<double>{-1}}, {std::nullopt}},
        {"no answer at all", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so a size of one below means a single call carried both readings
        // of both homographs.
        asked.clear();
        EXPECT_EQ(scorerAnswering(c.answers)(prepared.homographs), c.expected) << c.name;
        ASSERT_EQ(asked.size(), 1u) << c.name;
        const Homograph& first = prepared.homographs[0];
        EXPECT_EQ(asked[0].size(), 4u) << c.name;
        EXPECT_EQ(asked[0][0], first.left + u"все" + first.right) << c.name;
        EXPECT_EQ(asked[0][1], first.left + u"всё" + first.right) << c.name;
    }
    // The model's preference reaches the text.
    const auto scores = scorerAnswering(Answers{std::vector<double>{-5}, std::vector<double>{-1},
                                                std::vector<double>{-1}, std::vector<double>{-5}})(prepared.homographs);
    // For "все" ё leads, −1 against −5. For "небо" it trails by 4, beyond the margin of 1, so that
    // word keeps its е.
    EXPECT_EQ(YoRestoration::apply(scores, prepared.text, prepared.homographs), u"всё видят небо");
}

TEST(YoRestoration, RestorerForTypography) {
    // Without a scorer only the certain words change; with one, the homographs it favours too.
    EXPECT_EQ(YoRestoration::restorer()(u"Елка, все!"), u"Ёлка, все!");
    // The scorer receives one homograph because "Елка" is certain and was replaced beforehand; a
    // pair favouring ё by 1 then turns "все" into "всё".
    const auto scored = YoRestoration::restorer([](const std::vector<Homograph>& homographs) {
        EXPECT_EQ(homographs.size(), 1u);
        return YoRestoration::Scores{std::vector<double>{-10.0, -9.0}};
    });
    EXPECT_EQ(scored(u"Елка, все!"), u"Ёлка, всё!");
}

}  // namespace
}  // namespace tekstush

namespace tekstush {
namespace {

TEST(YoRestoration, TypographyProposesOnlyTheRestoredWords) {
    // A text the rules leave alone: the proposal holds the two words whose ё came back, and nothing else.
    const std::u16string text = u"  Елка зеленая  ";
    const auto correction = TypographyCorrection::correction(RichText::plainText(text), {}, YoRestoration::restorer());
    ASSERT_EQ(correction.issues.size(), 2u);
    std::u16string applied = text;
    // Applied from the last issue to the first, so that a replacement cannot shift the ranges
    // still to be used.
    for (auto issue = correction.issues.rbegin(); issue != correction.issues.rend(); ++issue) {
        EXPECT_NE(issue->word.find_first_of(u"еЕ"), std::u16string::npos);
        applied.replace(static_cast<std::size_t>(issue->range.location), static_cast<std::size_t>(issue->range.length),
                        issue->suggestions.at(0));
    }
    // The double spaces at both ends survive, which also shows that the ranges count from the
    // start of the untrimmed text.
    EXPECT_EQ(applied, u"  Ёлка зелёная  ");
}

}  // namespace
}  // namespace tekstush
