/*
 * Checks the decisions behind the typing settings pages without building any interface: plural
 * counts, layout subtitles, warning rows, and which autocorrect options are available. The page
 * functions are called statically with values, or with settings and state filled in just before
 * the call. Where a table of cases is used with settings, each case gets fresh objects, so nothing
 * carries over from the case before.
 */
#include "Core/App/AppState.h"
#include "Core/Foundation/Text.h"
#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/TypingPages.h"
#include "Platform/Fake/FakeDefaults.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using M = LanguageModelStatus;

KeyboardLayoutMap layoutMap(std::u16string name, LayoutLanguage language) {
    return KeyboardLayoutMap(utf8(name), std::move(name), language, {});
}

TEST(TypingPage, SnippetCountsTakeTheRussianPlural) {
    // The last two digits decide. 11 to 14 take the "заготовок" form, otherwise a last digit of 1
    // takes "заготовка", 2 to 4 take "заготовки", and the rest "заготовок". So 111 ends in 11 and
    // follows 11, not 1, while 1234 ends in 34 and follows 4. Zero has its own word, and thousands
    // are split by a no-break space.
    const std::pair<int, std::u16string_view> counts[] = {
        {0, u"Нет"},           {1, u"1 заготовка"},     {21, u"21 заготовка"},   {101, u"101 заготовка"},
        {2, u"2 заготовки"},   {4, u"4 заготовки"},     {22, u"22 заготовки"},   {104, u"104 заготовки"},
        {5, u"5 заготовок"},   {11, u"11 заготовок"},   {12, u"12 заготовок"},   {14, u"14 заготовок"},
        {25, u"25 заготовок"}, {111, u"111 заготовок"}, {112, u"112 заготовок"}, {1234, u"1\u00a0234 заготовки"}};
    for (const auto& [n, text] : counts) EXPECT_EQ(TypingPage::snippetCount(n), text) << n;
}

TEST(LayoutSwitchPage, TheLayoutsRowNeedsBothLanguages) {
    // Two layouts of one language: the number of layouts is not enough to make a pair.
    const std::vector<KeyboardLayoutMap> english{layoutMap(u"English (US)", LayoutLanguage::english),
                                                 layoutMap(u"English (UK)", LayoutLanguage::english)};
    EXPECT_FALSE(LayoutSwitchPage::hasLayoutPair(english));
    EXPECT_FALSE(LayoutSwitchPage::hasLayoutPair({}));
    EXPECT_EQ(LayoutSwitchPage::layoutsSubtitle(english),
              u"Добавьте английскую и русскую раскладки: Настройки системы → Клавиатура → Источники ввода");
    auto both = english;
    // Put between the two English layouts on purpose. The subtitle still lists both English names
    // before the arrow, so it groups by language and not by list position.
    both.insert(both.begin() + 1, layoutMap(u"Russian", LayoutLanguage::russian));
    EXPECT_TRUE(LayoutSwitchPage::hasLayoutPair(both));
    EXPECT_EQ(LayoutSwitchPage::layoutsSubtitle(both), u"English (US), English (UK) ↔ Russian");
}

TEST(LayoutSwitchPage, TheWarningRowNamesTheFirstThingThatIsWrong) {
    using Action = LayoutSwitchPage::StatusRow::Action;
    struct Case {
        bool trusted, enabled, layoutSwitch, tapRunning;
        std::optional<Action> action;
    };
    // Missing permission wins over everything, even with typing features switched off. A stopped
    // tap matters only when both the app and layout switching are enabled, so the fourth and fifth
    // cases yield no row.
    const Case cases[] = {
        {false, true, true, true, Action::openPermissions}, {false, false, false, false, Action::openPermissions},
        {true, true, true, false, Action::relaunch},        {true, true, false, false, std::nullopt},
        {true, false, true, false, std::nullopt},           {true, true, true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        AppSettings settings(std::make_shared<FakeDefaults>());
        AppState state;
        state.isAccessibilityTrusted.set(c.trusted);
        state.isTypingTapRunning.set(c.tapRunning);
        settings.isEnabled.set(c.enabled);
        settings.layoutSwitchEnabled.set(c.layoutSwitch);
        const auto row = LayoutSwitchPage::status(settings, state);
        // The row itself is optional, so its action is wrapped to compare "no row" and "which row"
        // in one step.
        EXPECT_EQ(row ? std::optional(row->action) : std::nullopt, c.action);
        if (row && row->action == Action::relaunch) EXPECT_EQ(row->button, u"Перезапустить");
    }
}

TEST(AutocorrectPage, TheLanguageModelDecidesTheContextRulesAndItsRow) {
    const std::u16string missing = u"Нужна нейросеть — она скачивается отдельно: «Набор» → «Нейросеть»";
    const std::u16string byHand = u"Нужна нейросеть — как её поставить, сказано в «Набор» → «Нейросеть»";
    const std::u16string off = u"Нейросеть выключена: «Набор» → «Нейросеть»";
    struct Case {
        bool autocorrect, modelOn;
        M model;
        bool row, contextRules;
        std::optional<std::u16string> hint;
    };
    // The row appears when autocorrect and the model are both on but the model is not installed;
    // the context rules need both switches and an installed model. The hint ignores the
    // autocorrect switch. A missing model is reported before a switched-off one, so {true, false,
    // missing} says to download it, not to turn it on.
    const Case cases[] = {
        {true, true, M::missing, true, false, missing},          {true, false, M::installed, false, false, off},
        {true, false, M::missing, false, false, missing},        {true, true, M::installed, false, true, std::nullopt},
        {false, true, M::installed, false, false, std::nullopt}, {false, true, M::missing, false, false, missing},
        {true, true, M::unavailable, true, false, byHand},
    };
    for (const Case& c : cases) {
        AppSettings settings(std::make_shared<FakeDefaults>());
        settings.autocorrectEnabled.set(c.autocorrect);
        settings.languageModelEnabled.set(c.modelOn);
        EXPECT_EQ(AutocorrectPage::showsLanguageModelRow(settings, c.model), c.row);
        EXPECT_EQ(AutocorrectPage::contextRulesEnabled(settings, c.model), c.contextRules);
        EXPECT_EQ(AutocorrectPage::languageModelHint(settings, c.model), c.hint);
    }
}

TEST(AutocorrectPage, SplittingWordsNeedsTheSpellingRule) {
    AppSettings settings(std::make_shared<FakeDefaults>());
    settings.autocorrectEnabled.set(true);
    settings.autocorrectFixesSpelling.set(false);
    EXPECT_FALSE(AutocorrectPage::splitsWordsEnabled(settings));
    settings.autocorrectFixesSpelling.set(true);
    EXPECT_TRUE(AutocorrectPage::splitsWordsEnabled(settings));
    // The spelling rule is still on here, so this shows that the main switch alone is enough to
    // disable splitting.
    settings.autocorrectEnabled.set(false);
    EXPECT_FALSE(AutocorrectPage::splitsWordsEnabled(settings));
}

}  // namespace
}  // namespace tekstush
