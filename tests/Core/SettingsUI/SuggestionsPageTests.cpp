/*
 * Checks what the suggestions page says about its settings and about the words and phrases learned
 * so far. The status and the snippets row are computed from AppSettings and AppState, so those
 * tests change a setting and ask again. The summary and the phrase list work on a
 * LearnedVocabulary made by a shared fixture with chosen numbers of words and phrases. Forgetting
 * is a small state machine of its own that must be asked before it can be confirmed.
 */
#include "Core/App/AppState.h"
#include "Core/Foundation/Text.h"
#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/LearnedVocabularyFixture.h"
#include "Core/SettingsUI/SuggestionsPage.h"
#include "Platform/Fake/FakeDefaults.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

// words is the number of learned words; each pair is a phrase and the number of times it was seen.
LearnedVocabulary vocabulary(int words, const std::vector<std::pair<std::string, int>>& phrases) {
    return testing::learnedVocabulary(words, phrases);
}

TEST(SuggestionsPage, TheWarningShowsOnlyWhileSuggestionsAreOnWithoutTrust) {
    AppSettings settings(std::make_shared<FakeDefaults>());
    AppState state;
    // Access is missing here too, but with suggestions off there is nothing to warn about.
    EXPECT_EQ(SuggestionsPage::status(settings, state), std::nullopt);
    settings.suggestionsEnabled.set(true);
    const auto status = SuggestionsPage::status(settings, state);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->title, u"Нужно разрешение «Специальные возможности»");
    EXPECT_EQ(status->buttonTitle, u"Разрешения…");
    state.isAccessibilityTrusted.set(true);
    EXPECT_EQ(SuggestionsPage::status(settings, state), std::nullopt);
}

TEST(SuggestionsPage, TheSnippetsRowCountsThoseOfferedAsSuggestions) {
    AppSettings settings(std::make_shared<FakeDefaults>());
    settings.cannedTexts.set({});
    EXPECT_EQ(SuggestionsPage::suggestedCannedTexts(settings), u"Нет");
    std::vector<CannedText> texts;
    // All five are marked as suggestions, yet three count: the blank one and the one with a
    // placeholder are left out.
    for (const auto* text : {u"С уважением", u"Добрый день", u"Спасибо", u"  ", u"Вставка: {clipboard}"}) {
        CannedText canned;
        canned.id = UUID::random();
        canned.text = text;
        canned.suggests = true;
        texts.push_back(canned);
    }
    // Takes a text that does count and changes the id and the mark, so the mark alone can keep it
    // out of the total.
    CannedText unoffered = texts.front();
    unoffered.id = UUID::random();
    unoffered.suggests = false;
    texts.push_back(unoffered);
    settings.cannedTexts.set(texts);
    EXPECT_EQ(SuggestionsPage::suggestedCannedTexts(settings), u"3 в подсказках");
}

TEST(SuggestionsPage, TheSummaryCountsWordsAndFrequentPhrases) {
    EXPECT_EQ(SuggestionsPage::learnedSummary(vocabulary(0, {})), u"Пока ничего");
    EXPECT_FALSE(SuggestionsPage::hasLearned(vocabulary(0, {})));
    EXPECT_EQ(SuggestionsPage::learnedSummary(vocabulary(1, {})), u"1 слово, 0 фраз");
    // Phrases seen once or twice are something to forget but no frequent phrase.
    const auto rare = vocabulary(0, {{"до скорой встречи", 2}});
    // The phrase was seen twice, too seldom for the summary, but hasLearned is still true so that
    // it can be forgotten.
    EXPECT_EQ(SuggestionsPage::learnedSummary(rare), u"0 слов, 0 фраз");
    EXPECT_TRUE(SuggestionsPage::hasLearned(rare));
    EXPECT_TRUE(SuggestionsPage::frequentPhrases(rare).empty());

    const std::pair<int, std::u16string_view> words[] = {
        {2, u"2 слова"}, {5, u"5 слов"}, {11, u"11 слов"}, {21, u"21 слово"}, {112, u"112 слов"}};
    for (const auto& [n, text] : words)
        EXPECT_TRUE(SuggestionsPage::learnedSummary(vocabulary(n, {})).starts_with(text)) << n;
    EXPECT_TRUE(SuggestionsPage::learnedSummary(vocabulary(12345, {})).starts_with(u"12\u00A0345 слов"));
    const std::pair<int, std::u16string_view> phrases[] = {{1, u"1 фраза"}, {3, u"3 фразы"}, {12, u"12 фраз"}};
    for (const auto& [n, text] : phrases) {
        std::vector<std::pair<std::string, int>> list;
        // Three sightings are enough for a frequent phrase, where two above were not. The number
        // in the text keeps the phrases distinct.
        for (int i = 0; i < n; ++i) list.emplace_back("фраза номер " + std::to_string(i), 3);
        EXPECT_TRUE(SuggestionsPage::learnedSummary(vocabulary(1, list)).ends_with(text)) << n;
    }
}

TEST(SuggestionsPage, ListsTheTwentyMostFrequentPhrasesTiesByText) {
    std::vector<std::pair<std::string, int>> list;
    // Gives counts from 3 to 27. With the two phrases at 30 on top, the other eighteen places go
    // to the counts from 27 down to 10.
    for (int i = 0; i < 25; ++i) list.emplace_back("фраза " + std::to_string(100 + i), 3 + i);
    // Added in reverse order, so the expected order must come from comparing the texts and not
    // from the order of insertion.
    list.emplace_back("б равная", 30);
    list.emplace_back("а равная", 30);
    list.emplace_back("дважды", 2);
    const auto phrases = SuggestionsPage::frequentPhrases(vocabulary(0, list));
    // Ends the test on a wrong size, because the checks below index into the list.
    ASSERT_EQ(phrases.size(), 20u);
    EXPECT_EQ(phrases[0].text, u"а равная");
    EXPECT_EQ(phrases[1].text, u"б равная");
    EXPECT_EQ(phrases[2].count, 27);
    EXPECT_EQ(phrases.back().count, 10);

    // For this noun the form after 21 is the same as after 5; endings in 2 to 4 differ, as 3 and
    // 22 show.
    const std::pair<int, std::u16string_view> counts[] = {
        {3, u"3 раза"}, {5, u"5 раз"}, {21, u"21 раз"}, {22, u"22 раза"}};
    for (const auto& [n, text] : counts) EXPECT_EQ(SuggestionsPage::phraseCount(n), text);
}

TEST(SuggestionsPage, ConfidenceChoicesAndTheForgetConfirmation) {
    EXPECT_EQ(SuggestionsPage::confidenceTitle(SuggestionConfidence::precise), u"Реже, но точнее");
    EXPECT_EQ(SuggestionsPage::confidenceSubtitle(SuggestionConfidence::precise),
              u"Подсказок меньше, зато около половины из них верны");
    SuggestionsPage::ForgetControl control;
    // Confirming without asking first is refused. A true result uses the question up, so a second
    // confirmation needs a new ask.
    EXPECT_FALSE(control.confirm());
    control.ask();
    control.cancel();
    EXPECT_FALSE(control.isConfirming());
    control.ask();
    EXPECT_TRUE(control.confirm());
    EXPECT_FALSE(control.isConfirming());
}

}  // namespace
}  // namespace tekstush
