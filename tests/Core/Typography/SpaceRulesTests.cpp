/*
 * Checks spacing and no-break-space rules one at a time. Two tables pair a rule name and an input
 * with the expected text, and a row whose two texts are equal pins down what the rule must leave
 * alone. The two short-word rules are also compared with regular expressions that state the same
 * binding, first on random texts, then on the listed words and their near misses. Both comparisons
 * use one table of expressions, so a change to a word list must be made in the rule and here.
 */
#include "RuleCases.h"

#include "Core/Foundation/Text.h"
#include "Core/Typography/JSRegex.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <vector>

namespace tekstush {
namespace {

using testing::en;
using testing::expectRuleCases;
using testing::RuleCase;

// Several rows mark where a rule stops. delTrailingBlanks works only before a line feed, so the
// last "c  " keeps its two spaces. A comma between digits stays tight in "1,5", while "а,1" gains
// a space.
TEST(SpaceRules, TidySpacesAroundPunctuationBracketsAndLineEnds) {
    expectRuleCases({
        {"common/space/replaceTab", u"a\tb\t\tc", u"a    b        c"},
        {"common/space/trimLeft", u" \t\n·\u3000\uFEFFтекст ", u"текст "},
        {"common/space/trimLeft", u" \n\t", u""},
        {"common/space/trimRight", u" текст \u2028\u205F\u202F\r\n", u" текст"},
        {"common/space/delTrailingBlanks", u"a \t \nb  \nc  ", u"a\nb\nc  "},
        {"common/space/delRepeatSpace", u"a   b", u"a b"},
        {"common/space/delRepeatSpace", u"a  \t b  \nc", u"a b  \nc"},
        {"common/space/delRepeatSpace", u"конец  ", u"конец "},
        {"common/space/delRepeatSpace", u"  начало", u"  начало"},
        {"common/space/delRepeatN", u"a\n\nb\n\n\n\n\nc", u"a\n\nb\n\nc"},
        {"common/space/squareBracket", u"[  1 ] и [2  ]", u"[1] и [2]"},
        {"common/space/insertFinalNewline", u"текст", u"текст\n"},
        {"common/space/insertFinalNewline", u"текст\n", u"текст\n"},
        {"common/space/delLeadingBlanks", u"  a\n\t b\nc", u"a\nb\nc"},
        {"common/space/delBetweenExclamationMarks", u"Что ? ! ! Да", u"Что ?!! Да"},
        {"common/space/delBeforePunctuation", u"Привет , мир !", u"Привет, мир!"},
        {"common/space/delBeforePunctuation", u"Да ; нет : может ?", u"Да; нет: может?"},
        {"common/space/delBeforePunctuation", u"Да, ! и (x ,)", u"Да, ! и (x ,)"},
        {"common/space/delBeforePercent", u"5 % и 7·‰ и 9 ‱ и a %", u"5% и 7‰ и 9‱ и a %"},
        {"common/space/delBeforeDot", u"Конец ...", u"Конец..."},
        {"common/space/delBeforeDot", u"Конец . Да", u"Конец. Да"},
        {"common/space/delBeforeDot", u"Да, . и .5", u"Да, . и .5"},
        {"common/space/bracket", u"(  a  ) и ( b)", u"(a) и (b)"},
        {"common/space/beforeBracket", u"f(x) и слово(да), конец.(ну) и )( и 5(",
         u"f (x) и слово (да), конец. (ну) и ) ( и 5("},
        {"common/space/afterSemicolon", u"a;b;)c; d;«e»;\"", u"a; b;)c; d;«e»;\""},
        {"common/space/afterExclamationMark", u"Да!Нет!!Да!?", u"Да! Нет!! Да!?"},
        {"common/space/afterExclamationMark", u"Да!¦tf0¦ и !]", u"Да!¦tf0¦ и !]"},
        {"common/space/afterQuestionMark", u"Да?Нет", u"Да? Нет"},
        {"common/space/afterQuestionMark", u"Да?! и «Как?» и http://a?b", u"Да?! и «Как?» и http://a? b"},
        {"common/space/afterComma", u"а,б и 1,5 и а,1", u"а, б и 1,5 и а, 1"},
        {"common/space/afterComma", u"«а,» и \"б,\" и a,/b и x,,y", u"«а,» и \"б,\" и a,/b и x,, y"},
        {"common/space/afterComma", u"«а,» и “b,” и ‘c,’", u"«а, » и “b,” и ‘c,’", en},
        {"common/space/afterColon", u"время:12 и 12:30 и a:b и a:/", u"время: 12 и 12:30 и a: b и a:/"},
    });
}

// The middle dot in these rows stands for a no-break space, which is why replaceNbsp turns it into
// a plain one. Unchanged rows show the limits: a last number of three digits, as in "125.", is not
// bound, nor is "25." when a small letter follows.
TEST(SpaceRules, BindShortWordsNumbersAndSignsWithNoBreakSpaces) {
    expectRuleCases({
        {"common/nbsp/replaceNbsp", u"a·b··c", u"a b  c"},
        {"common/nbsp/nowrap", u"<nowrap>a·b··c</nowrap> d·e <nobr>f·g</nobr>",
         u"<nowrap>a b··c</nowrap> d·e <nobr>f g</nobr>"},
        {"common/nbsp/nowrap", u"<nobr>a·\nb</nobr>", u"<nobr>a·\nb</nobr>"},
        {"common/nbsp/dpi", u"300 dpi и 600dpi", u"300·dpi и 600dpi"},
        {"common/nbsp/dpi", u"600lpi", u"600·lpi"},
        {"common/nbsp/dpi", u"600 dpix", u"600 dpix"},
        {"common/nbsp/beforeShortLastWord", u"Это был он.", u"Это был·он."},
        {"common/nbsp/beforeShortLastWord", u"Кто там? Я! Вот", u"Кто·там? Я! Вот"},
        {"common/nbsp/beforeShortLastWord", u"Был он. дальше", u"Был он. дальше"},
        {"common/nbsp/beforeShortLastWord", u"It was me.", u"It was·me.", en},
        {"common/nbsp/beforeShortLastNumber", u"Ему было 25.", u"Ему было·25."},
        {"common/nbsp/beforeShortLastNumber", u"Глава 12\nГлава 3%! Вот", u"Глава·12\nГлава·3%! Вот"},
        {"common/nbsp/beforeShortLastNumber", u"Ему 125. и 25. да", u"Ему 125. и 25. да"},
        {"common/nbsp/beforeShortLastNumber", u"Счёт 3» и 4”", u"Счёт 3» и 4”"},
        {"common/nbsp/beforeShortLastNumber", u"Счёт 3»", u"Счёт·3»"},
        {"common/nbsp/afterShortWordByList", u"в и на дом", u"в·и·на·дом"},
        {"common/nbsp/afterShortWordByList", u"Без шума (для всех) «и» мы", u"Без·шума (для·всех) «и» мы"},
        {"common/nbsp/afterShortWordByList", u"the cat and a dog", u"the·cat and·a·dog", en},
        {"common/nbsp/afterShortWordByList", u"the кот", u"the кот"},
        {"common/nbsp/afterShortWord", u"в и на дом", u"в·и·на·дом"},
        {"common/nbsp/afterShortWord", u"Он ёж и ab cd", u"Он·ёж·и·ab·cd"},
        {"common/nbsp/afterShortWord", u"дом он\n¦tf1¦Ну да", u"дом он\n¦tf1¦Ну·да"},
        {"common/nbsp/afterSectionMark", u"§ 5 и §V и §·1 и § a", u"§‿5 и §‿V и §‿1 и § a"},
        {"common/nbsp/afterSectionMark", u"§ 5 и §X", u"§·5 и §·X", en},
        {"common/nbsp/afterParagraphMark", u"¶ 5 и ¶3 и ¶ a", u"¶·5 и ¶·3 и ¶ a"},
        {"common/nbsp/afterNumber", u"5 книг и 123456 дней и 12 Apples", u"5·книг и 123456 дней и 12·Apples"},
    });
}

const std::u16string shortWordOpenings = u" \u00A0(\uF000«‹»›„“‟”\"";
// Serves both as the alternatives of an expression and as a list to split at the bars, so no entry
// may be empty. The order of entries does not matter: for "во " the alternative "в" fails on the
// space that must follow, and "во" is tried next.
const std::u16string russianShortWords =
    u"а|без|в|во|если|да|до|для|за|и|или|из|к|ко|как|ли|на|но|не|ни|о|об|обо|от|по|про|при|под|с|со|то|у";
const std::u16string englishShortWords =
    u"a|an|and|as|at|bar|but|by|for|if|in|nor|not|of|off|on|or|out|per|pro|so|the|to|up|via|yet";

// Each short-word rule with the expression it stands for.
struct ShortWordForm {
    std::string_view rule;
    TypographyLocale primary;
    JSRegex expression;

    // The rule's two passes, as the expression gives them.
    std::u16string expected(const std::u16string& text) const {
        // A match takes the space on both sides of its word, so the next word has lost its opening
        // and waits for the second pass. "в и на дом" gives "в·и на·дом" first, then "в·и·на·дом",
        // as the no-break space also counts as an opening.
        return expression.replace(expression.replace(text, u"$1$2\u00A0"), u"$1$2\u00A0");
    }
};

const std::vector<ShortWordForm>& shortWordForms() {
    // Built on the first call and kept, so the expressions are not compiled again for each text.
    // The i flag folds case, and m lets ^ match after every line end. The two afterShortWord
    // classes hold the same letters in a different order, so both locales must bind the same
    // words.
    static const std::vector<ShortWordForm> forms = {
        {"common/nbsp/afterShortWordByList", TypographyLocale::russian,
         JSRegex(u"(^|[" + shortWordOpenings + u"])(" + russianShortWords + u") ", "gim")},
        {"common/nbsp/afterShortWordByList", TypographyLocale::english,
         JSRegex(u"(^|[" + shortWordOpenings + u"])(" + englishShortWords + u") ", "gim")},
        {"common/nbsp/afterShortWord", TypographyLocale::russian,
         JSRegex(u"(^|[" + shortWordOpenings + u"])([а-яёa-z]{1,2}) ", "gim")},
        {"common/nbsp/afterShortWord", TypographyLocale::english,
         JSRegex(u"(^|[" + shortWordOpenings + u"])([a-zа-яё]{1,2}) ", "gim")},
    };
    return forms;
}

// The short-word rules scan the text by hand; they must bind exactly what their expressions bind, case
// foldings (ß, ſ, the Kelvin sign, the narrow Cyrillic letters, ligatures), line ends, labels and
// characters outside the basic plane included.
TEST(SpaceRules, ShortWordBindingMatchesItsExpressionOnGeneratedTexts) {
    // Pieces are joined with nothing between them, so new words form across their borders: "в" and
    // "к" give "вк", which the two-letter rule binds and the word list does not.
    static constexpr std::u16string_view pieces[] = {
        u" ",    u" ",      u" ",      u"\u00A0", u"(",     u"\uF000", u"«",   u"„",   u"\"",  u"\n",
        u"\r",   u"\u2028", u"\u2029", u"\t",     u"в",     u"В",      u"во",  u"Во",  u"без", u"БЕЗ",
        u"если", u"и",      u"к",      u"ᲀ",    u"ᲂб", u"ᲃ",    u"дом", u"я",   u"ё",   u"ЁЖ",
        u"a",    u"A",      u"an",     u"as",     u"aſ",    u"ſo",     u"oﬀ",  u"off", u"the", u"ThE",
        u"K",    u"\u212A", u"İf",     u"ẞ",      u"ß",     u"𐐀",      u"x",   u"1",   u"-",   u".",
    };
    // The fixed seed repeats the same sequence on each run, so a failing text comes up again,
    // though another standard library may map the numbers to other pieces.
    std::mt19937 random(51);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1), length(1, 24);
    for (int round = 0; round < 3000; ++round) {
        std::u16string text;
        for (std::size_t n = length(random); n > 0; --n) text += pieces[piece(random)];
        for (const ShortWordForm& form : shortWordForms())
            ASSERT_EQ(testing::applyRule(form.rule, text, form.primary), form.expected(text))
                << form.rule << " on \"" << testing::visible(text) << "\"";
    }
}

// Every word of both lists, and the texts one unit away from each (one short, one more, the last unit
// changed, in capitals), in every rule: the list is looked up as numbers, where a word left out or mistaken
// for another would show.
TEST(SpaceRules, ShortWordListsBindTheirWordsAndNoNeighbours) {
    std::vector<std::u16string> words;
    for (const std::u16string_view list : {russianShortWords, englishShortWords})
        for (std::size_t at = 0; at <= list.size();) {
            // For the last word find returns npos, and the minimum turns that into the end of the
            // list; "at" then becomes size + 1 and ends the loop.
            const std::size_t bar = std::min(list.find(u'|', at), list.size());
            const std::u16string word(list.substr(at, bar - at));
            at = bar + 1;
            words.push_back(word);
            // A one-letter word leaves an empty string here, so blanks alone are tested too. A
            // shortened word may itself be listed, as "and" gives "an"; the expected text comes
            // from the expression, so it is right in either case.
            words.push_back(word.substr(0, word.size() - 1));
            words.push_back(word + word.back());
            words.push_back(word + u"я");
            for (const char16_t last : {u'a', u'y', u'о', u'я'})
                words.push_back(word.substr(0, word.size() - 1) + last);
            words.push_back(uppercased(word));
        }
    // The last frame repeats the word, as in "y в в z", where the second copy is bound only by the
    // second pass. EXPECT lets the run go on, so one failure shows all the words that differ.
    for (const std::u16string& word : words)
        for (const std::u16string& text : {word + u" x", u"(" + word + u" x", u"y " + word + u" " + word + u" z"})
            for (const ShortWordForm& form : shortWordForms())
                EXPECT_EQ(testing::applyRule(form.rule, text, form.primary), form.expected(text))
                    << form.rule << " on \"" << testing::visible(text) << "\"";
}

}  // namespace
}  // namespace tekstush
