/*
 * Checks how stored settings turn into what the suggestion code works with: in which programs
 * suggestions run, which canned texts serve as phrases, which words are blocked, and the numbers
 * for ranking and for the language model. Each test changes settings through the fixture and reads
 * the result from a function that derives it. The blocking test also watches observers and writes
 * to the defaults, because a call that changes nothing must stay silent there.
 */
#include "Core/Settings/SettingsGates.h"
#include "Core/Suggestions/SuggestionSettings.h"

#include <gtest/gtest.h>

using namespace tekstush;
using namespace tekstush::testing;

namespace {
using SuggestionSettings = SettingsTest;
}  // namespace

TEST_F(SuggestionSettings, OffWithEmptyDefaults) {
    expectGate(s, &suggests, offEverywhere, "off");
}

// The switch alone does not open every program: code editors and the excluded programs stay off.
// An unknown program, given as none, is allowed.
TEST_F(SuggestionSettings, Suggestions) {
    s.suggestionsEnabled.set(true);
    expectGate(s, &suggests,
               {{none, true},
                {"org.gnome.TextEditor", true},
                {"com.jetbrains.intellij", false},
                {"com.jetbrains.", false},
                {"jetbrains-idea", false},
                {"com.apple.dt.Xcode", false},  // the code-editor test ignores case
                {"COM.SUBLIMETEXT.4", false},
                {"code", false},
                {"org.kde.kate", false},
                {"org.gnome.Terminal", false},
                {"com.apple.keychainaccess", false}},
               "suggestions");
    // Both limits are lifted together, so the terminal and the editors open up.
    s.suggestionsSkipsCodeApps.set(false);
    s.suggestionsExcludedBundleIDs.set({});
    expectGate(s, &suggests,
               {{"com.apple.dt.Xcode", true},
                {"code", true},
                {"org.gnome.Terminal", true},
                {"com.apple.keychainaccess", false},  // the program-wide list still holds
                {"org.keepassxc.KeePassXC", false}},
               "no code test");
}

// Surrounding white space is trimmed, and a text that is blank afterwards is dropped, as are the
// one whose flag is false and the one with a {дата} placeholder. An abbreviation does not exclude
// a text, order is kept, and the repeated "спасибо" appears twice.
TEST_F(SuggestionSettings, UsableSuggestionPhrases) {
    s.cannedTexts.set({
        {first, u"  до встречи\n", u"", true},
        {second, u"спасибо", u"спс", true},
        {third, u"не предлагать", u"", false},
        {first, u"Сегодня {дата}", u"", true},  // a template
        {second, u"цена ${price}", u"", true},  // no template
        {third, u" \n ", u"", true},
        {first, u"спасибо", u"", true},
    });
    EXPECT_EQ(usableSuggestionPhrases(s),
              (std::vector<std::u16string>{u"до встречи", u"спасибо", u"цена ${price}", u"спасибо"}));
}

TEST_F(SuggestionSettings, BlockingSuggestedWords) {
    auto& words = s.suggestionsBlockedWords;
    // How many times observers of the list hear of the change.
    const auto notifications = [&](std::u16string_view word, bool blocked) {
        // Shared, because the observer stays registered after this lambda returns when the call
        // changed nothing, and it would then write to a dead local.
        auto heard = std::make_shared<int>(0);
        // Reading the list inside the first closure is what ties the observer to it.
        withObservationTracking([&] { words.get(); }, [heard] { ++*heard; });
        // Cleared so that writes holds just what the next call wrote, without the traces of
        // words.set.
        defaults->writes.clear();
        setSuggestionBlocked(s, word, blocked);
        const int count = *heard;
        *heard = -100;  // a later change of the list is no business of this call
        return count;
    };
    EXPECT_EQ(notifications(u"Ёлка", true), 1);
    // Stored in lower case with its ё kept; е and ё are treated as equal when words are compared,
    // not when they are saved.
    EXPECT_EQ(words.peek(), std::vector<std::u16string>{u"ёлка"});
    EXPECT_EQ(defaults->values.at("suggestionsBlockedWords"), DefaultsValue::strings({"ёлка"}));

    // Already there with е for ё and in another case: nothing changes, nothing is written.
    words.set({u"елка", u"мир"});
    EXPECT_EQ(notifications(u"ЁЛКА", true), 0);
    EXPECT_TRUE(defaults->writes.empty());

    // Unblocking removes every spelling of it.
    words.set({u"ёлка", u"мир", u"Елка", u"елка"});
    // Three spellings go away in one change, so there is one notification and one write instead of
    // three.
    EXPECT_EQ(notifications(u"Ёлка", false), 1);
    EXPECT_EQ(words.peek(), std::vector<std::u16string>{u"мир"});
    EXPECT_EQ(defaults->writes, std::vector<std::string>{"suggestionsBlockedWords"});
    EXPECT_EQ(notifications(u"ёлка", false), 0);
    EXPECT_TRUE(defaults->writes.empty());
    // An empty word is ignored and never reaches the list.
    EXPECT_EQ(notifications(u"", true), 0);
    EXPECT_TRUE(defaults->writes.empty());

    // Not trimmed: a word with spaces is kept as typed, lower-cased.
    setSuggestionBlocked(s, u" Новый Год", true);
    EXPECT_EQ(words.peek(), (std::vector<std::u16string>{u"мир", u" новый год"}));
}

TEST_F(SuggestionSettings, OptionsOfTheProposals) {
    // This local hides the defaults store that the blocking test uses.
    const SuggestionOptions defaults = suggestionOptions(s);
    EXPECT_EQ(defaults, (SuggestionOptions{true, true, {0.35, 3, 0.15, 1}}));

    const std::pair<SuggestionConfidence, double> thresholds[] = {{SuggestionConfidence::often, 0.30},
                                                                  {SuggestionConfidence::normal, 0.35},
                                                                  {SuggestionConfidence::precise, 0.45}};
    // The loop leaves the confidence at precise, which is why the last check of this test expects
    // 0.45 and not the default 0.35.
    for (const auto& [confidence, threshold] : thresholds) {
        s.suggestionsConfidence.set(confidence);
        EXPECT_DOUBLE_EQ(suggestionOptions(s).parameters.threshold, threshold);
    }
    s.suggestionsShowsVariants.set(false);
    s.suggestionsCompleteWords.set(false);
    s.suggestionsNextWord.set(false);
    // Without variants the maximum drops from 3 to 1; the other two numbers do not follow these
    // settings.
    EXPECT_EQ(suggestionOptions(s), (SuggestionOptions{false, false, {0.45, 1, 0.15, 1}}));
}

TEST_F(SuggestionSettings, WhatTheLanguageModelIsAsked) {
    EXPECT_EQ(languageEvidenceOptions(s), (LanguageEvidence::Options{true, true, 8, 2, 0.75, 2}));
    s.suggestionsLanguagePhrases.set(false);
    // Switching the phrases off shows up as an absent probability, not as zero.
    EXPECT_EQ(languageEvidenceOptions(s).phraseProbability, std::nullopt);
}
