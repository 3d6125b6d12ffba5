#include "Core/Autocorrect/TextReplacements.h"

#include "Core/Foundation/Text.h"
#include "Core/Keyboard/LayoutSupport.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using testing::keysFor;
using testing::russianLayout;
using testing::usLayout;

UUID id(int n) {
    return *UUID::parse("00000000-0000-4000-8000-0000000000" + std::to_string(10 + n));
}

AutocorrectRules rulesWith(std::vector<std::pair<std::u16string, std::u16string>> entries) {
    AutocorrectRules rules;
    for (std::size_t i = 0; i < entries.size(); ++i)
        rules.replacements.push_back({id(int(i)), entries[i].first, entries[i].second});
    return rules;
}

TEST(TextReplacement, SnippetsAndNormalisedText) {
    const struct {
        std::u16string replacement;
        bool snippet;
        std::u16string normalized;
    } cases[] = {
        {u"телефон", false, u"телефон"},         {u"a\nb", true, u"ab"},
        {u"a\r\nb\u2028c\u0085", true, u"abc"},  {u"\n\n", true, u""},
        {u"\u000Bx\u000C", true, u"x"},          {u"Сегодня {дата}", true, u"Сегодня {дата}"},
        {u"{не токен}", false, u"{не токен}"},   {u"${date}", false, u"${date}"},
        {u"a\u00A0b\tc", false, u"a\u00A0b\tc"},  // spaces and tabs are no line breaks
    };
    for (const auto& k : cases) {
        const TextReplacement r{id(0), u"x", k.replacement};
        EXPECT_EQ(WordCorrector::isSnippet(r), k.snippet);
        EXPECT_EQ(r.normalizedReplacement(), k.normalized);
    }
}

TEST(TextReplacements, FirstUsableTriggerInListOrderMatches) {
    const auto rules = rulesWith({
        {u"", u"пусто"},
        {u"пр", u"\n\n"},  // nothing left without its line breaks
        {u"тлф", u"телефон"},
        {u"ТЛФ ", u"второй"},
        {u" пр\n", u"привет"},
    });
    EXPECT_EQ(WordCorrector::matchingReplacement(u"Тлф", rules)->id, id(2));
    EXPECT_EQ(WordCorrector::matchingReplacement(u"пр", rules)->id, id(4));
    EXPECT_EQ(WordCorrector::matchingReplacement(u"тлф ", rules), std::nullopt);  // the typed word is not trimmed
    EXPECT_EQ(WordCorrector::matchingReplacement(u"", rules), std::nullopt);
    EXPECT_EQ(WordCorrector::matchingReplacement(u"тел", rules), std::nullopt);
}

TEST(TextReplacements, PlainReplacementKeepsTheTypedCase) {
    const auto rules = rulesWith({{u"тлф", u"телефон"},
                                  {u"адр", u"Москва,\nул. Ленина"},
                                  {u"дата", u"{дата}"},
                                  {u"пс", u"с уважением,\u2028Иван"}});
    const struct {
        std::u16string typed;
        std::optional<std::u16string> expected;
    } cases[] = {
        {u"тлф", u"телефон"},    {u"Тлф", u"Телефон"},  {u"ТЛФ", u"ТЕЛЕФОН"},
        {u"адр", std::nullopt},  // snippets are pasted, never retyped
        {u"дата", std::nullopt}, {u"пс", std::nullopt}, {u"тлфф", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(WordCorrector::replacement(c.typed, rules), c.expected) << utf8(c.typed);
}

TEST(TextReplacements, SnippetOfAWholeWordOrOfItsCore) {
    const auto rules = rulesWith({{u"адр", u"Москва,\nул. Ленина"}, {u"тлф", u"телефон"}, {u"--", u"—\n—"}});
    const auto& ru = russianLayout();

    EXPECT_EQ(WordCorrector::snippet(keysFor(u"адр", ru), true, ru, rules),
              (SnippetExpansion{u"адр", 4, u"", u"", u"Москва,\nул. Ленина", true}));
    EXPECT_EQ(WordCorrector::snippet(keysFor(u"(Адр),", ru), false, ru, rules),
              (SnippetExpansion{u"(Адр),", 6, u"(", u"),", u"Москва,\nул. Ленина", false}));
    EXPECT_EQ(WordCorrector::snippet(keysFor(u"--", ru), true, ru, rules),
              (SnippetExpansion{u"--", 3, u"", u"", u"—\n—", true}));

    // A plain replacement is the corrector's business, whole or by core; other layouts type other text.
    EXPECT_EQ(WordCorrector::snippet(keysFor(u"тлф", ru), true, ru, rules), std::nullopt);
    EXPECT_EQ(WordCorrector::snippet(keysFor(u"(тлф)", ru), true, ru, rules), std::nullopt);
    EXPECT_EQ(WordCorrector::snippet(keysFor(u"fl[", usLayout()), true, usLayout(), rules), std::nullopt);
    EXPECT_EQ(WordCorrector::snippet({}, true, ru, rules), std::nullopt);
}

TEST(TextReplacements, SnippetKeyLimit) {
    const std::u16string forty(40, u'а');
    const auto rules = rulesWith({{forty, u"a\nb"}, {forty + u"а", u"a\nb"}});
    const auto& ru = russianLayout();
    EXPECT_TRUE(WordCorrector::snippet(keysFor(forty, ru), false, ru, rules));
    EXPECT_EQ(WordCorrector::snippet(keysFor(forty + u"а", ru), false, ru, rules), std::nullopt);
}

TEST(TextReplacements, WordWithoutLettersMatchesOnlyAsAWhole) {
    const auto rules = rulesWith({{u"-", u"a\nb"}});
    const auto& ru = russianLayout();
    EXPECT_EQ(WordCorrector::snippet(keysFor(u"--", ru), false, ru, rules), std::nullopt);
}

}  // namespace
}  // namespace tekstush
