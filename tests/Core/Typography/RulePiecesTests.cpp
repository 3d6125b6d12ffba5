/*
 * Tests the helpers that let rules avoid costly regular expressions. The first test builds random
 * texts from fragments, asks the real expression and the cheap test about the same text, and fails
 * if the cheap test rejects something the expression matches. The second asks the folded word
 * search about similar lists in turn. When a rule's expression changes, its copy here has to
 * change with it, or the comparison no longer says anything about that rule.
 */
#include "Core/Typography/JSRegex.h"
#include "Core/Typography/Rules/RulePieces.h"
#include "Core/Typography/Rules/TypographyPhone.h"
#include "RuleCases.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <random>

namespace tekstush {
namespace {

using namespace typography;

// Rules skip their expression when a cheap test says it cannot match; over generated texts, built from
// pieces near the edge of each test (capitals, narrow Cyrillic letters that fold to plain ones, white space of
// every kind, surrogate pairs), a text the test turns away must hold no match. Both answers must occur, or
// the texts prove nothing.
TEST(RulePieces, CheapTestsTurnAwayOnlyTextsTheExpressionCannotMatch) {
    // Takes one or two hyphens or one of three dashes. The minus sign − is not among them, so the
    // century ranges offer it as a near miss.
    const std::u16string dash = u"(--?|‒|–|—)";
    // The expressions that use this have no m flag, so $ means the end of the whole text: "так
    // таки" followed by a line break does not match, because \n is not in the class either.
    const std::u16string particleEnd = u"(?=[\u00A0 ,.?:!]|$)";
    // The two month lists stay apart because a range must take both names from the same one:
    // май-июнь and мае-июне match, май-июне does not.
    const std::u16string months = u"(январь|февраль|март|апрель|май|июнь|июль|август|сентябрь|октябрь|ноябрь|декабрь)";
    const std::u16string monthsIn =
        u"(январе|феврале|марте|апреле|мае|июне|июле|августе|сентябре|октябре|ноябре|декабре)";
    const std::u16string weekdays = u"(понедельник|вторник|среда|четверг|пятница|суббота|воскресенье)";
    // The promise runs one way: mayMatch has to be true whenever at least one of the expressions
    // matches, but it may also be true for a text that none of them matches.
    struct Guard {
        const char* name;
        std::vector<std::u16string_view> pieces;
        std::vector<JSRegex> expressions;
        std::function<bool(std::u16string_view)> mayMatch;
    };
    const std::vector<Guard> guards = {
        {"weekdays",
         {u"Вторник", u"ВТОРНИК", u"вторниᲂ", u"вторник", u"ᲀторник", u"среда", u"СРЕДА", u"-", u"—",
          u" ", u"x"},
         {JSRegex(weekdays + u" ?" + dash + u" ?" + weekdays, "gi")},
         [](std::u16string_view t) {
             // One weekday anywhere is enough to let a text through, although the expression needs
             // two with a dash between them; the cheap test may be that loose.
             return containsFolded(t, u"понедельник|вторник|среда|четверг|пятница|суббота|воскресенье");
         }},
        {"months",
         {u"май", u"МАЙ", u"мае", u"МАЕ", u"марте", u"Март", u"ма", u"ᲂктябрь", u"октябре", u"–", u"-", u" ",
          u"я"},
         {JSRegex(months + u" ?" + dash + u" ?" + months, "gi"),
          JSRegex(monthsIn + u" ?" + dash + u" ?" + monthsIn, "gi")},
         [](std::u16string_view t) {
             // Both lists have to be asked, since this guard stands for two expressions:
             // "мае–июне" holds no name from the first list and would be turned away without the
             // second.
             return containsFolded(
                        t, u"январь|февраль|март|апрель|май|июнь|июль|август|сентябрь|октябрь|ноябрь|декабрь") ||
                    containsFolded(
                        t, u"январе|феврале|марте|апреле|мае|июне|июле|августе|сентябре|октябре|ноябре|декабре");
         }},
        {"таки",
         {u"так", u"таки", u"Таки", u"всё", u" ", u"\u00A0", u"\n", u"\u2028", u",", u"x", u"и"},
         {JSRegex(u"(верно|довольно|опять|прямо|так|вс[её]|действительно|неужели)\\s(таки)" + particleEnd, "g")},
         [](std::u16string_view t) { return occursBefore(t, u"таки", u"\u00A0 ,.?:!", true); }},
        {"ка",
         {u"дай", u"ка", u"сь", u"с", u" ", u"\u00A0", u"!", u"a", u"x", u"\n"},
         {JSRegex(u"([a-яё]+) ка(сь)?" + particleEnd, "g")},
         [](std::u16string_view t) { return occursBefore(t, u" ка", u"\u00A0 ,.?:!с"); }},
        {"а, но",
         {u"дом", u"а", u"но", u"н", u"о", u" ", u"\u00A0", u"\n", u"\t", u"\u3000", u",", u"«", u"\uF000"},
         {JSRegex(u"([^«„[(!?,:;\\-‒–—\\s\uF000])(\\s+)(а|но)(?= |\\u00A0|\\n)", "g")},
         [](std::u16string_view t) {
             return occursBefore(t, u"а", u" \u00A0\n", true) || occursBefore(t, u"но", u" \u00A0\n", true);
         }},
        {"signed numbers",
         {u"тел.",    u"ТЕЛ.",      u"т.",      u"ᲄ.", u"ф.", u"моб.", u"руб.", u"факс", u"ФАКᲃ",
          u"сотовый", u"МОБИЛЬНЫЙ", u"телефон", u"☎",    u"📞",  u"📱",    u"🙂", u":",    u" ",
          u"\u00A0",  u"\n",        u"+",       u"(",    u"12", u"345",  u"-",    u"x"},
         {JSRegex(u"(^|[^а-яё])([☎☏✆📠📞📱]|т\\.|тел\\.|ф\\.|моб\\.|факс|сотовый|мобильный|телефон)(:?\\s*?)([+\\d(][\\d "
                  u"\u00A0\\-()]{3,}\\d)",
                  "gi")},
         [](std::u16string_view t) { return TypographyPhone::maySignNumber(t); }},
        {"lengths",
         {u"5",  u"12", u" ", u"\u00A0", u"км", u"м",  u"мм", u"Км", u"см", u"mm",    u"k",
          u"cm", u"c",  u"x", u",",      u"(",  u"\n", u"2",  u"²",  u".",  u"\uF000"},
         {JSRegex(
             u"(^|[\\s,.\\(\uF000])(\\d+)[ \\u00A0]?(мм?|см|км|дм|гм|mm?|km|cm|dm)([23²³])?([\\s\\).!?,;\uF000]|$)",
             "gm")},
         [](std::u16string_view t) { return digitBefore(t, u"мскдгmkcd"); }},
        {"dates",
         {u"2023", u"12", u"05", u"1", u"-", u".", u"/", u" ", u"x", u"\u00A0", u"\n", u"12-", u"05/", u"2023.",
          u".12"},
         {JSRegex(u"(^|\\D)(\\d{4})(-|\\.|\\/)(\\d{2})(-|\\.|\\/)(\\d{2})(\\D|$)", "gi"),
          JSRegex(u"(^|\\D)(\\d{2})(-|\\/)(\\d{2})(-|\\/)(\\d{4})(\\D|$)", "gi")},
         [](std::u16string_view t) { return holdsDatePattern(t); }},
        {"centuries",
         {u"X", u"IV", u"XIX", u"v", u"в", u"в.", u"вв.", u" ", u"\u00A0", u"\n", u",", u"Б", u"ᲀ", u"-",
          u"четырнадцать, ", u"век"},
         {JSRegex(u"(^|\\s)([VIX]+)[ \\u00A0]?в\\.?(?=[,;:?!\"‘“»]|$)", "gm")},
         [](std::u16string_view t) { return romanNumeralsFollowed(t).byCentury; }},
        {"century ranges",
         {u" XI", u"V", u"v", u"-", u"--", u"‒", u"–", u"—", u"−", u"в", u" в", u"вв.", u"\u00A0", u",", u"\n",
          u"четырнадцать, ", u" X–V", u" I--X", u"\nV—V"},
         {JSRegex(u"(^|\\s)([VIX]+)" + dash + u"([VIX]+)[ \\u00A0]?в\\.?([ \\u00A0]?в\\.?)?(?=[,;:?!\"‘“»]|$)", "gm")},
         [](std::u16string_view t) { return romanNumeralsFollowed(t).byRange; }},
        {"year ranges",
         {u"1801", u"1999", u"12",  u"-", u"--", u"–",  u"—", u"‒",          u" ",          u"\u00A0",
          u"г",    u"г.",   u"гг.", u",", u")",  u"\n", u"x", u" 1801-1999", u"1801--1999", u"\u3000"},
         {JSRegex(u"(^|\\D)(\\d{4})" + dash + u"(\\d{4})[ \\u00A0]?г\\.?([ \\u00A0]?г\\.)?(?=[,;:?!\"‘“»\\s]|$)",
                  "gm")},
         [](std::u16string_view t) { return holdsYearRange(t); }},
    };
    // The fixed seed makes a failure repeatable with the same standard library. All guards draw
    // from this one generator, so adding a guard or changing a number of pieces also changes the
    // texts of the guards after it.
    std::mt19937 random(7);
    for (const Guard& guard : guards) {
        // Both bounds are inclusive, hence size() - 1; an empty list of pieces would wrap around
        // to a huge index.
        std::uniform_int_distribution<std::size_t> piece(0, guard.pieces.size() - 1), length(1, 12);
        std::size_t turnedAway = 0, matched = 0;
        for (int round = 0; round < 4000; ++round) {
            std::u16string text;
            // Pieces are joined without a separator, so words also form across the joints: "так"
            // and "и" make "таки", "н" and "о" make "но".
            for (std::size_t n = length(random); n > 0; --n) text += guard.pieces[piece(random)];
            bool matches = false;
            for (const JSRegex& expression : guard.expressions) matches = matches || expression.test(text);
            // Counted before the cheap test is asked, so the total covers all 4000 texts and not
            // just those turned away.
            matched += matches;
            // A text let through needs no further check, because letting through one that does not
            // match merely costs time.
            if (guard.mayMatch(text)) continue;
            ++turnedAway;
            // ASSERT ends the whole test at the first wrong rejection, so the guards after it do
            // not run.
            ASSERT_FALSE(matches) << guard.name << " turned away \"" << testing::visible(text) << "\"";
        }
        // These floors out of 4000 texts catch a set of pieces that has drifted to one side, for
        // instance one that hardly ever forms a match.
        EXPECT_GT(turnedAway, 100u) << guard.name;
        EXPECT_GT(matched, 20u) << guard.name;
    }
}

// Lists of one length with different words, asked in turn as the month rules ask them: each answer must come
// from its own list.
TEST(RulePieces, FoldedSearchAnswersFromTheListItIsGiven) {
    struct Case {
        std::u16string_view text, words;
        bool found;
    };
    // The folded text "В МАЕ" holds "мае" but not "май", so two lists that differ in one letter
    // must give opposite answers one after the other.
    static constexpr Case cases[] = {
        {u"В МАЕ", u"май|июнь", false}, {u"В МАЕ", u"мае|июнь", true}, {u"В мае", u"май|июнь", false},
        {u"Май", u"май|июнь", true},    {u"Май", u"мае|июнь", false},  {u"июнь", u"мае|июль", false},
        {u"июль", u"мае|июль", true},   {u"июль", u"мае|июнь", false}, {u"x", u"", true},
    };
    // The second round asks the same questions once all the lists have been seen, so an answer
    // kept from an earlier call is put to the test as well.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases)
            EXPECT_EQ(containsFolded(c.text, c.words), c.found)
                << '"' << testing::visible(c.text) << "\" in \"" << testing::visible(c.words) << '"';
}

}  // namespace
}  // namespace tekstush
