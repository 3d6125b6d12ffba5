/*
 * Checks how the settings turn into autocorrection decisions: where it runs, whether the neural
 * rules are needed, and the rules value handed on. That value is built from the switches, the
 * canned texts and the ignored words, and does not depend on the main switch being on.
 */
#include "Core/Autocorrect/AutocorrectSettings.h"
#include "Core/Settings/SettingsGates.h"

#include <gtest/gtest.h>

using namespace tekstush;
using namespace tekstush::testing;

namespace {
using AutocorrectSettings = SettingsTest;
}  // namespace

TEST_F(AutocorrectSettings, OffWithEmptyDefaults) {
    expectGate(s, &autocorrects, offEverywhere, "off");
}

TEST_F(AutocorrectSettings, NoCodeEditorTest) {
    s.autocorrectEnabled.set(true);
    expectGate(s, &autocorrects, defaultExclusions, "autocorrect");
    s.autocorrectExcludedBundleIDs.set({"firefox"});
    // The general list is emptied so that only the own list decides. A terminal such as kitty then
    // passes, as there is no code test here, and names match by exact case.
    s.excludedBundleIDs.set({});
    expectGate(s, &autocorrects, {{"firefox", false}, {"Firefox", true}, {"kitty", true}, {"bitwarden", true}},
               "own list");
}

TEST_F(AutocorrectSettings, NeuralRules) {
    EXPECT_FALSE(autocorrectUsesNeuralRules(s));  // autocorrection is off
    s.autocorrectEnabled.set(true);
    EXPECT_TRUE(autocorrectUsesNeuralRules(s));
    s.autocorrectFixesSpelling.set(false);
    s.autocorrectFixesWordChoice.set(false);
    // One rule is enough: restoring ё by context is still on. Once it goes off too, nothing needs
    // the model until commas are added.
    EXPECT_TRUE(autocorrectUsesNeuralRules(s));
    s.autocorrectRestoresYoByContext.set(false);
    EXPECT_FALSE(autocorrectUsesNeuralRules(s));
    s.autocorrectAddsCommas.set(true);
    EXPECT_TRUE(autocorrectUsesNeuralRules(s));
    // The model's own switch outweighs the rules: commas are still on, yet the answer is no.
    s.languageModelEnabled.set(false);
    EXPECT_FALSE(autocorrectUsesNeuralRules(s));
}

TEST_F(AutocorrectSettings, RulesSnapshot) {
    EXPECT_EQ(autocorrectRules(s), AutocorrectRules{});
    // A canned text becomes a replacement only if its abbreviation is not blank and its text holds
    // more than line breaks. Of these five, the first and fourth remain. The last flag plays no
    // part, as they differ in it.
    s.cannedTexts.set({
        {first, u"+7 900 000-00-00", u"тлф ", true},
        {second, u"спасибо", u"  ", true},    // blank abbreviation
        {third, u"\n\r\n", u"пусто", false},  // nothing left without line breaks
        {first, u"Адрес:\n{ввод:Город}", u"адр", false},
        {second, u"ещё", u"", false},
    });
    s.autocorrectFixesCapsLock.set(false);
    s.autocorrectAddsCommas.set(true);
    s.autocorrectIgnoredWords.set({u"тлф", u"Тлф", u"тлф"});
    auto rules = autocorrectRules(s);
    // The abbreviation keeps its trailing space and the text its line break: the blank tests do
    // not trim what is stored.
    EXPECT_EQ(rules.replacements, (std::vector<TextReplacement>{{first, u"тлф ", u"+7 900 000-00-00"},
                                                                {first, u"адр", u"Адрес:\n{ввод:Город}"}}));
    EXPECT_FALSE(rules.fixesCapsLock);
    EXPECT_TRUE(rules.addsCommas);
    EXPECT_TRUE(rules.fixesSpelling);
    // Repeats collapse, but the two spellings stay apart because case counts.
    EXPECT_EQ(rules.ignoredWords, (std::set<std::u16string>{u"тлф", u"Тлф"}));
    // Every switch lands in its own field.
    AutocorrectRules expected = rules;
    // Starting from the earlier rules also checks that the rest survives: the replacements, the
    // ignored words, the commas left on and the Caps Lock fix left off.
    expected.fixesSpelling = expected.splitsWords = expected.fixesCommonMistakes = expected.restoresYo =
        expected.fixesDoubleCapitals = expected.capitalizesSentences = expected.capitalizesI =
            expected.fixesPunctuationSpacing = expected.fixesHyphenParticles = expected.fixesOrdinals =
                expected.fixesWordChoice = expected.restoresYoByContext = false;
    for (auto* p :
         {&s.autocorrectFixesSpelling, &s.autocorrectSplitsWords, &s.autocorrectFixesCommonMistakes,
          &s.autocorrectRestoresYo, &s.autocorrectFixesDoubleCapitals, &s.autocorrectCapitalizesSentences,
          &s.autocorrectCapitalizesI, &s.autocorrectFixesPunctuationSpacing, &s.autocorrectFixesHyphenParticles,
          &s.autocorrectFixesOrdinals, &s.autocorrectFixesWordChoice, &s.autocorrectRestoresYoByContext})
        p->set(false);
    EXPECT_EQ(autocorrectRules(s), expected);
}
