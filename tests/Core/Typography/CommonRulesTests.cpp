/*
 * Checks single typography rules through rows of rule name, input and expected output, some ending
 * with en, which expectRuleCases runs. Rows whose output equals the input mark where a rule must
 * leave text alone. One test runs the whole engine instead, to see rules working together.
 */
#include "RuleCases.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using testing::en;
using testing::expectRuleCases;

TEST(CommonRules, Punctuation) {
    // Four dots depend on en: "да...." becomes "да…", but "yes...." keeps one dot after the
    // ellipsis. Five dots stay in both. An apostrophe changes only between letters, so 'a' and 5'6
    // stay.
    expectRuleCases({
        {"common/punctuation/hellip", u"Ну... да.... нет..... и.. ...", u"Ну… да… нет..... и.. …"},
        {"common/punctuation/hellip", u"Well... yes.... no.....", u"Well… yes…. no.....", en},
        {"common/punctuation/delDoublePunctuation", u"Да,, нет", u"Да, нет"},
        {"common/punctuation/delDoublePunctuation", u"Что?? Так:: и;; конец..", u"Что? Так: и; конец."},
        {"common/punctuation/delDoublePunctuation", u",,, ::: ;;; ??? Что?.. Ну!.. и...",
         u",,, ::: ;;; ??? Что?.. Ну!.. и..."},
        {"common/punctuation/apostrophe", u"don't и д'Артаньян, но 'a' и 5'6", u"don’t и д’Артаньян, но 'a' и 5'6"},
        {"common/punctuation/apostrophe", u"It'S", u"It’S", en},
        {"en-US/dash/main", u"a - b и a -- b и a — b", u"a·— b и a·— b и a·— b", en},
        {"en-US/dash/main", u"end -\nnext, a-b, a ‒·b", u"end·—\nnext, a-b, a·—·b", en},
    });
}

TEST(CommonRules, QuoteLinkMovesTheMarksOutOfTheLink) {
    // The marks move only if they enclose the link's whole text: «Текст» и stays, and so does a
    // tag other than a.
    expectRuleCases({
        {"common/punctuation/quoteLink", u"<a href=\"/x\">«Текст»</a> и <A class=y>„в“</A>",
         u"«<a href=\"/x\">Текст</a>» и „<A class=y>в</A>“"},
        {"common/punctuation/quoteLink", u"<a href=\"/x\">“Text”</a>", u"“<a href=\"/x\">Text</a>”", en},
        {"common/punctuation/quoteLink", u"<a href=\"/x\">«Текст» и</a> <abbr>«x»</abbr>",
         u"<a href=\"/x\">«Текст» и</a> <abbr>«x»</abbr>"},
    });
    // Through the engine the link comes back from hiding before the rule moves the marks.
    Typography engine({TypographyLocale::russian, TypographyLocale::english});
    // Two changes show here: the straight marks become «», and they end up outside the tag.
    EXPECT_EQ(utf8(engine.execute(u"Читайте <a href=\"https://example.org/a\">\"Новости\"</a>.")),
              "Читайте «<a href=\"https://example.org/a\">Новости</a>».");
}

TEST(CommonRules, Numbers) {
    // A neighbouring digit blocks a fraction, so 11/2 and 1/25 stay, but a slash does not: 1/2/3
    // gives ½/3. Grouping counts from the right and skips four digits written together: 1234
    // stays, 12345 splits after 12.
    expectRuleCases({
        {"common/number/times", u"3 x 4 и 3х4 и 5·x·6 и 10x и x5", u"3×4 и 3×4 и 5×6 и 10x и x5"},
        {"common/number/mathSigns", u"a != b, a <=> b, x <= y, x >= y, =>=, +-5, a++-b, <<a>>, ~=",
         u"a ≠ b, a ⇔ b, x ≤ y, x ≥ y, =>=, ±5, a++-b, ≪a≫, ≅"},
        {"common/number/fraction", u"1/2 и 3/4 кг и 1/4", u"½ и ¾ кг и ¼"},
        {"common/number/fraction", u"11/2 и 1/25 и 1/2/3", u"11/2 и 1/25 и ½/3"},
        {"common/number/digitGrouping", u"1 000 000", u"1‿000‿000"},
        {"common/number/digitGrouping", u"Цена 12345 руб.", u"Цена 12‿345 руб."},
        {"common/number/digitGrouping", u"1234 и 12345,6789 и 1234567.5", u"1234 и 12‿345,6789 и 1‿234‿567.5"},
        {"common/number/digitGrouping", u"1 000-2 000", u"1 000-2 000"},
        {"common/number/digitGrouping", u"Итого: 10·000 и 5˙000", u"Итого: 10‿000 и 5‿000"},
    });
}

TEST(CommonRules, SymbolsAndOther) {
    // A repeated word keeps its first spelling, so "the The" gives "the"; one-letter words and
    // longer words that merely begin alike stay. Only a leading BOM is removed.
    expectRuleCases({
        {"common/symbols/copy", u"Copyright (c) 2024 (R) (TM) (с)", u"© 2024 ® ™ ©"},
        {"common/symbols/cf", u"25 C и -5F и (10,5C) и 25 Celsius и 5CF",
         u"25˙°C и -5˙°F и (10,5˙°C) и 25 Celsius и 5CF"},
        {"common/symbols/cf", u"t=20C\n30·F", u"t=20C\n30˙°F"},
        {"common/symbols/arrow", u"a -> b и x <- y", u"a → b и x ← y"},
        {"common/symbols/arrow", u"--> и ->> и <-- и <<-", u"--> и ->> и <-- и <<-"},
        {"common/other/delBOM", u"\uFEFFтекст\uFEFF", u"текст\uFEFF"},
        {"common/other/delBOM", u"", u""},
        {"common/other/repeatWord", u"и тогда тогда он ушёл", u"и тогда он ушёл"},
        {"common/other/repeatWord", u"«Да да», Нет·нет. the The", u"«Да», Нет. the", en},
        {"common/other/repeatWord", u"я я и в в", u"я я и в в"},
        {"common/other/repeatWord", u"тогда тогдашний", u"тогда тогдашний"},
    });
}

}  // namespace
}  // namespace tekstush
