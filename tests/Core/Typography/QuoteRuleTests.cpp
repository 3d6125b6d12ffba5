/*
 * Checks the quote rule at three depths: alone over a table, through the TypographyQuotes helpers
 * on raw strings, and inside an engine whose input holds markup. The last is needed because a mark
 * beside a tag is resolved by the tag, which the table rows, having no markup, cannot show.
 */
#include "RuleCases.h"

#include "Core/Foundation/Text.h"
#include "Core/Typography/Rules/TypographyQuotes.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using testing::en;
using testing::expectRuleCases;

TEST(QuoteRule, PlacesTheMarksOfThePrimaryLocaleByLevel) {
    // The mark depends on depth: in Russian three nested pairs give «, „ and ‚, while in English
    // the third level uses ‘ again. Curly marks of other styles are replaced too, a quote between
    // two letters stays, and an outer quote left open still counts as a level, so "a "b" c becomes
    // «a „b“ c.
    expectRuleCases({
        {"common/punctuation/quote", u"Он сказал \"привет\".", u"Он сказал «привет»."},
        {"common/punctuation/quote", u"He said \"hi\".", u"He said “hi”.", en},
        {"common/punctuation/quote", u"\"Книга \"Война и мир\" интересна\"", u"«Книга „Война и мир“ интересна»"},
        {"common/punctuation/quote", u"x \"a \"b \"c\" d\" e\" y", u"x «a „b ‚c‘ d“ e» y"},
        {"common/punctuation/quote", u"x \"a \"b \"c\" d\" e\" y", u"x “a ‘b ‘c’ d” e” y", en},
        {"common/punctuation/quote", u"\"a \"b\" c", u"«a „b“ c"},
        {"common/punctuation/quote", u"a\"b", u"a\"b"},
        {"common/punctuation/quote", u"«Старые» кавычки", u"«Старые» кавычки"},
        {"common/punctuation/quote", u"“Чужие” и „другие“ (\"в скобках\") [\"тоже\"]",
         u"«Чужие» и «другие» («в скобках») [«тоже»]"},
        {"common/punctuation/quote", u"\"\"Двойные\"\" и \"строка\nдальше\"", u"«„Двойные“» и «строка\nдальше»"},
        {"common/punctuation/quote", u"без кавычек", u"без кавычек"},
    });
}

TEST(QuoteRule, CountsAndNestsByCodeUnit) {
    const auto counted = TypographyQuotes::count(u"«a» \"b\" c");
    // Opening and closing marks are separate keys: «, » and two typewriter quotes make 4.
    EXPECT_EQ(counted.total, 4);
    EXPECT_EQ(counted.byQuote.at(u'"'), 2);
    EXPECT_EQ(counted.byQuote.at(u'«'), 1);
    const auto russian = TypographyQuoteData::of(TypographyLocale::russian);
    // A typewriter quote among the marks starts the levels again.
    EXPECT_EQ(utf8(TypographyQuotes::setInner(u"««a» \" «b»»", russian)), "«„a“ \" «b»»");
    // Marks whose first two levels are alike lose their doublings; the built-in ones never do.
    EXPECT_EQ(utf8(TypographyQuotes::removeDuplicates(u"««a»»", russian)), "««a»»");
    EXPECT_EQ(utf8(TypographyQuotes::removeDuplicates(u"««a»»", {u"««", u"»»"})), "«a»");
}

// Next to hidden markup the neighbours decide nothing: the tags do.
TEST(QuoteRule, QuotesNextToHiddenMarkupFollowTheTags) {
    Typography engine({TypographyLocale::russian, TypographyLocale::english});
    // With one rule enabled, no other rule can alter the expected texts.
    engine.enabledRules = {"common/punctuation/quote"};
    // After a closing tag the next character can decide: </em>"b gives an opening mark, </em>". a
    // closing one.
    const std::vector<std::pair<std::u16string, std::string>> cases = {
        {u"<p>\"слово\"</p>", "<p>«слово»</p>"},
        {u"Текст <b>\"</b> и", "Текст <b>«</b> и"},
        {u"Текст <i><b>x</b>\"</i> и", "Текст <i><b>x</b>»</i> и"},
        {u"\"</b> начало строки", "»</b> начало строки"},
        {u"см. <a href=\"x\">\"ссылка\"</a>.", "см. <a href=\"x\">«ссылка»</a>."},
        {u"<em>a</em>\"b и", "<em>a</em>«b и"},
        {u"<em>a</em>\". и", "<em>a</em>». и"},
        // Hidden code counts as an opening tag: its whole fragment starts with "<code".
        {u"x <code>y</code>\" и", "x <code>y</code>« и"},
        {u"x\"<code>y</code> и", "x»<code>y</code> и"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(utf8(engine.execute(text)), expected) << utf8(text);
}

}  // namespace
}  // namespace tekstush
