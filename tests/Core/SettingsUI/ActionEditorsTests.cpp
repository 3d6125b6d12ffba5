#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/ActionEditors.h"
#include "Platform/Fake/FakeDefaults.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tekstush {
namespace {

using ::testing::ElementsAre;
using G = TypographyGroup;

TEST(SearchEngines, PresetsAreFoundOnlyByTheirExactTemplate) {
    EXPECT_EQ(SearchEngines::preset(AppSettings::defaultSearchURLTemplate), SearchEngine::google);
    for (const SearchEngine engine : SearchEngines::all) {
        const auto url = SearchEngines::urlTemplate(engine);
        EXPECT_EQ(url.has_value(), engine != SearchEngine::custom);
        if (!url) continue;
        EXPECT_TRUE(url->starts_with(u"https://"));
        EXPECT_NE(url->find(u"{query}"), std::u16string_view::npos);
        EXPECT_EQ(SearchEngines::preset(*url), engine);
        EXPECT_EQ(SearchEngines::preset(std::u16string(*url) + u" "), std::nullopt);
    }
    EXPECT_EQ(SearchEngines::preset(u"HTTPS://www.google.com/search?q={query}"), std::nullopt);
}

TEST(SearchEngineChoice, CustomKeepsTheStoredTemplateUntilAPresetIsChosen) {
    AppSettings settings(std::make_shared<FakeDefaults>());
    SearchEngineChoice choice(settings);
    EXPECT_EQ(choice.engine(settings), SearchEngine::google);
    EXPECT_FALSE(choice.isCustom());

    choice.choose(settings, SearchEngine::bing);
    choice.choose(settings, SearchEngine::custom);
    EXPECT_TRUE(choice.isCustom());
    EXPECT_EQ(settings.searchURLTemplate.peek(), SearchEngines::urlTemplate(SearchEngine::bing));
    // Typing a preset's template exactly keeps the custom choice while the editor stays open...
    settings.searchURLTemplate.set(std::u16string(*SearchEngines::urlTemplate(SearchEngine::yandex)));
    EXPECT_EQ(choice.engine(settings), SearchEngine::custom);
    // ...and the next opening shows the preset.
    EXPECT_EQ(SearchEngineChoice(settings).engine(settings), SearchEngine::yandex);
    choice.choose(settings, SearchEngine::kagi);
    EXPECT_FALSE(choice.isCustom());
    EXPECT_EQ(settings.searchURLTemplate.peek(), SearchEngines::urlTemplate(SearchEngine::kagi));

    for (const std::u16string stored : {u"https://www.google.com/search?q={query} ", u"", u"example.org/{query}"}) {
        settings.searchURLTemplate.set(stored);
        const SearchEngineChoice opened(settings);
        EXPECT_TRUE(opened.isCustom());
        EXPECT_EQ(opened.engine(settings), SearchEngine::custom);
    }
}

TEST(TypographyEditor, SwitchedOffGroupsAreKeptInTheOrderTheyWereSwitchedOff) {
    AppSettings settings(std::make_shared<FakeDefaults>());
    settings.typographyDisabledGroups.set({G::money, G::dash, G::dash});
    EXPECT_FALSE(TypographyEditor::isOn(settings, G::dash));
    TypographyEditor::set(settings, G::typo, false);
    TypographyEditor::set(settings, G::nbsp, false);
    TypographyEditor::set(settings, G::typo, false);
    EXPECT_THAT(settings.typographyDisabledGroups.peek(), ElementsAre(G::money, G::dash, G::dash, G::typo, G::nbsp));
    TypographyEditor::set(settings, G::dash, true);
    EXPECT_THAT(settings.typographyDisabledGroups.peek(), ElementsAre(G::money, G::typo, G::nbsp));
    EXPECT_TRUE(TypographyEditor::isOn(settings, G::dash));
    for (const G group : TypographyEditor::groups) EXPECT_NE(group, G::money);
}

TEST(TypographyEditor, TheYoRowNamesTheModelOnlyWhenItCanDecide) {
    const std::u16string_view off = TypographyEditor::yoSubtitle(false, true);
    EXPECT_TRUE(off.ends_with(u"(Набор → Нейросеть)"));
    EXPECT_EQ(TypographyEditor::yoSubtitle(true, false), off);
    EXPECT_EQ(TypographyEditor::yoSubtitle(false, false), off);
    EXPECT_TRUE(TypographyEditor::yoSubtitle(true, true).ends_with(u"Нейросеть загружается на несколько секунд"));
}

TEST(CustomActionEditor, ADefaultSymbolFollowsTheKindAndAChosenOneStays) {
    using K = CustomAction::Kind;
    CustomAction action{.id = UUID::random(),
                        .title = u"   ",
                        .systemImage = "globe",
                        .kind = K::openURL,
                        .templateText = u"https://e.org/{text}",
                        .output = CustomAction::Output::panel};
    action = CustomActionEditor::withKind(action, K::shellScript);
    EXPECT_EQ(action.systemImage, "terminal");
    EXPECT_EQ(action.kind, K::shellScript);
    EXPECT_EQ(CustomActionEditor::sectionTitle(action), u"Своё действие «Выполнить команду»");
    action = CustomActionEditor::withKind(action, K::openURL);
    EXPECT_EQ(action.systemImage, "globe");
    EXPECT_EQ(action.templateText, u"https://e.org/{text}");
    EXPECT_EQ(action.output, CustomAction::Output::panel);
    action.systemImage = "star";
    for (const K kind : {K::shellScript, K::openURL, K::openURL}) {
        action = CustomActionEditor::withKind(action, kind);
        EXPECT_EQ(action.systemImage, "star");
    }
    EXPECT_NE(CustomActionEditor::hint(K::shellScript), CustomActionEditor::hint(K::openURL));
}

}  // namespace
}  // namespace tekstush
