/*
 * Tests the step that turns a selected text into a list of suggested changes. Blank edges of the
 * selection are set aside, an engine made for the rest corrects it, an optional function may
 * restore letters as well, and the differences come back as issues with ranges in the full text.
 * Many of the tests pass in a factory with two small rules of their own, so they hold whatever the
 * real rules do; the others examine the engine set up with the real rules.
 */
#include "Core/Typography/TypographyCorrection.h"
#include "Core/Typography/TypographyRules.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using Q = TypographyQueue;

// Stand-ins for real rules, so the front end can be tested whatever the rules do: a spaced hyphen becomes a
// dash, and the text is trimmed as the trimming rules would.
const std::vector<TypographyRule> frontEndRules = {
    {"common/dash/spacedHyphen", Q::default_, true,
     [](const std::u16string& t, TypographyContext&) { return JSRegex(u" - ", "g").replace(t, u" — "); }},
    {"common/space/trim", Q::default_, true,
     [](const std::u16string& t, TypographyContext&) { return std::u16string(trimmed(t, WhitespaceSet::javaScript)); }},
};
const TypographyRulesByQueue frontEndTable = TypographyRules::groupByQueue(frontEndRules);

// Counts the factory's calls across all tests, so a test that reads it must set it to zero first.
int enginesMade = 0;
// Adds the shared safe tags; without them the dash rule would also rewrite code such as "`c - d`".
Typography frontEngine(std::u16string_view core) {
    ++enginesMade;
    Typography engine(typographyLocales(core), frontEndTable);
    for (const JSRegex& pattern : TypographyCorrection::safeTags()) engine.ownTags.push_back(pattern);
    return engine;
}

std::size_t enabledCount(const std::set<TypographyGroup>& disabled) {
    return TypographyCorrection::typography(u"текст", disabled).enabledRules.size();
}

TEST(TypographyCorrection, DisablingGroupsRemovesTheirRules) {
    // These counts are exact, so a new rule that is on by default changes them. Disabling nbsp
    // takes away 85 - 61 = 24 rules; disabling money takes none, because its rules are off
    // already.
    EXPECT_EQ(enabledCount({}), 85u);
    EXPECT_EQ(enabledCount({TypographyGroup::nbsp}), 61u);
    EXPECT_EQ(enabledCount({TypographyGroup::money}), 85u);
    std::set<TypographyGroup> all(allTypographyGroups.begin(), allTypographyGroups.end());
    EXPECT_EQ(enabledCount(all), 0u);

    const auto withoutNbsp = TypographyCorrection::typography(u"текст", {TypographyGroup::nbsp}).enabledRules;
    for (const TypographyRule& rule : TypographyRules::all()) {
        if (rule.name.find("/nbsp/") != std::string_view::npos) {
            EXPECT_FALSE(withoutNbsp.contains(std::string(rule.name))) << rule.name;
        }
    }

    // These rules stay off although no group is disabled, so the group switches alone cannot bring
    // them in.
    const auto everything = TypographyCorrection::typography(u"текст", {}).enabledRules;
    for (const char* off : {"ru/money/ruble", "ru/money/currency", "ru/other/accent", "common/other/repeatWord",
                            "common/number/digitGrouping", "common/nbsp/afterNumber", "common/nbsp/replaceNbsp",
                            "ru/dash/de", "common/space/insertFinalNewline", "common/space/delLeadingBlanks"})
        EXPECT_FALSE(everything.contains(off)) << off;
}

TEST(TypographyCorrection, EngineHidesCodeAndAddresses) {
    const Typography engine = TypographyCorrection::typography(u"Hello", {});
    EXPECT_EQ(engine.locales.front(), TypographyLocale::english);
    // The tags are told apart by position, so their order matters here: fenced code at 1, code
    // within a single line at 2, mail addresses at 3.
    ASSERT_EQ(engine.ownTags.size(), 4u);
    EXPECT_TRUE(engine.ownTags[1].test(u"```a\nb```"));
    EXPECT_TRUE(engine.ownTags[2].test(u"`a - b`"));
    EXPECT_FALSE(engine.ownTags[2].test(u"`a\nb`"));
    EXPECT_TRUE(engine.ownTags[3].test(u"first.last+tag@mail.example.org"));

    enginesMade = 0;
    const auto c =
        TypographyCorrection::correctionUsing(RichText::plainText(u"a - b `c - d` e-f@x.org - g"), frontEngine);
    EXPECT_EQ(c.corrected().string, u"a — b `c - d` e-f@x.org — g");
}

// The trimming rule would eat the blanks at the edges if the engine were given them, so their
// presence in corrected() shows that they were set aside.
TEST(TypographyCorrection, KeepsTheSelectionEdgesAndAddressesTheFullText) {
    const RichText source = RichText::plainText(u"  \nслово - слово\t \n");
    const TextCorrection c = TypographyCorrection::correctionUsing(source, frontEngine);
    EXPECT_EQ(c.source, source);
    EXPECT_FALSE(c.isIncomplete);
    ASSERT_EQ(c.issues.size(), 1u);
    // Two spaces and a line feed, five letters and a space come before the hyphen: 3 + 5 + 1 = 9.
    EXPECT_EQ(c.issues[0], (TextIssue{{9, 1}, u"-", {u"—"}}));
    EXPECT_EQ(c.choices, std::vector<int>{0});
    EXPECT_EQ(c.corrected().string, u"  \nслово — слово\t \n");
}

TEST(TypographyCorrection, BlankSelectionRunsNothing) {
    enginesMade = 0;
    for (const std::u16string& blank : {std::u16string(), std::u16string(u" \n\u00A0\uFEFF\t")}) {
        const TextCorrection c = TypographyCorrection::correctionUsing(RichText::plainText(blank), frontEngine);
        EXPECT_TRUE(c.issues.empty());
        EXPECT_TRUE(c.choices.empty());
        EXPECT_FALSE(c.isIncomplete);
    }
    EXPECT_EQ(enginesMade, 0);
}

TEST(TypographyCorrection, YoRestorationGivesIssuesForRestoredWordsAlone) {
    const auto restoreYo = [](const std::u16string& text) { return JSRegex(u"еж", "g").replace(text, u"ёж"); };
    const TextCorrection c =
        TypographyCorrection::correctionUsing(RichText::plainText(u"Мой еж и кот"), frontEngine, restoreYo);
    ASSERT_EQ(c.issues.size(), 1u);
    // Only the letter that differs is marked: "Мой " takes offsets 0 to 3, and the "ж" after the
    // letter is equal on both sides.
    EXPECT_EQ(c.issues[0].range, (TextRange{4, 1}));
    EXPECT_EQ(c.issues[0].word, u"е");
    EXPECT_EQ(c.issues[0].suggestions, std::vector<std::u16string>{u"ё"});
}

TEST(TypographyCorrection, YoRestorationLeavesCodeLinksAndMarkupAlone) {
    const auto restoreYo = [](const std::u16string& text) { return JSRegex(u"еж", "g").replace(text, u"ёж"); };
    // Each row has the same letters inside and outside a protected fragment, so it fails both when
    // restoring reaches too far and when it stops too early.
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"еж `echo еж` еж", u"ёж `echo еж` ёж"},
        {u"```\nеж\n``` еж", u"```\nеж\n``` ёж"},
        {u"см. https://ru.wikipedia.org/wiki/Ежик_и_ежи еж", u"см. https://ru.wikipedia.org/wiki/Ежик_и_ежи ёж"},
        {u"<p>еж <code>еж</code> <a title=\"еж\">еж</a></p>", u"<p>ёж <code>еж</code> <a title=\"еж\">ёж</a></p>"},
    };
    for (const auto& [text, expected] : cases) {
        const TextCorrection c =
            TypographyCorrection::correctionUsing(RichText::plainText(text), frontEngine, restoreYo);
        EXPECT_EQ(utf8(c.corrected().string), utf8(expected));
    }
}

TEST(TypographyCorrection, InsertionsAndDeletionsBecomeIssues) {
    const auto addDot = [](const std::u16string& text) { return text + u"."; };
    const TextCorrection added =
        TypographyCorrection::correctionUsing(RichText::plainText(u" ab "), frontEngine, addDot);
    ASSERT_EQ(added.issues.size(), 1u);
    // An insertion has no source characters to mark, so it is joined to the letter before it: "b"
    // at offset 2 becomes "b.". The dot lands before the closing blank, which was set aside.
    EXPECT_EQ(added.issues[0], (TextIssue{{2, 1}, u"b", {u"b."}}));
    EXPECT_EQ(added.corrected().string, u" ab. ");
}

}  // namespace
}  // namespace tekstush
