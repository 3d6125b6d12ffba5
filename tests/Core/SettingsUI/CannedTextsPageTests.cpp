#include "Core/Foundation/Text.h"
#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/CannedTextsPage.h"
#include "Platform/Fake/FakeDefaults.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tekstush {
namespace {

namespace Page = CannedTextsPage;

struct CannedTextsPageTest : ::testing::Test {
    AppSettings settings{std::make_shared<FakeDefaults>()};
    void only(std::u16string abbreviation, std::u16string text, bool suggests = false) {
        settings.cannedTexts.set({CannedText{UUID::random(), std::move(text), std::move(abbreviation), suggests}});
    }
};

TEST_F(CannedTextsPageTest, TheAutocorrectWarningShowsOnlyForAWorkingAbbreviation) {
    settings.autocorrectEnabled.set(false);
    settings.cannedTexts.set({});
    EXPECT_FALSE(Page::showsAutocorrectWarning(settings));
    struct Case {
        std::u16string abbreviation, text;
        bool warns;
    };
    const Case cases[] = {
        {u"тлф", u"телефон", true}, {u"   ", u"телефон", false}, {u"тлф", u"\n\r\n", false},
        {u"тлф", u"", false},       {u" т ", u"a\nb", true},
    };
    for (const Case& c : cases) {
        only(c.abbreviation, c.text);
        EXPECT_EQ(Page::showsAutocorrectWarning(settings), c.warns) << utf8(c.text);
    }
    only(u"тлф", u"телефон");
    settings.autocorrectEnabled.set(true);
    EXPECT_FALSE(Page::showsAutocorrectWarning(settings));
}

TEST_F(CannedTextsPageTest, TheSuggestionsWarningShowsForASuggestedPlainText) {
    settings.suggestionsEnabled.set(false);
    struct Case {
        std::u16string text;
        bool suggests, warns;
    };
    const Case cases[] = {
        {u"С уважением", true, true},     {u"С уважением", false, false}, {u"  ", true, false},
        {u"Сегодня {date}", true, false}, {u"две\nстроки", true, true},
    };
    for (const Case& c : cases) {
        only(u"", c.text, c.suggests);
        EXPECT_EQ(Page::showsSuggestionsWarning(settings), c.warns) << utf8(c.text);
    }
}

TEST_F(CannedTextsPageTest, ATemplateHidesTheStoredSuggestionFlagWithoutChangingIt) {
    CannedText snippet{UUID::random(), u"Сегодня {date}", u"сег", true};
    EXPECT_TRUE(Page::isTemplate(snippet.text));
    EXPECT_TRUE(Page::isExpandedThroughClipboard(snippet.text));
    EXPECT_FALSE(Page::suggests(snippet));
    snippet.text = u"Сегодня";
    EXPECT_TRUE(Page::suggests(snippet));
    EXPECT_FALSE(Page::isExpandedThroughClipboard(snippet.text));
    // Two lines go through the clipboard but are no template: the checkbox stays usable.
    EXPECT_TRUE(Page::isExpandedThroughClipboard(u"a\nb"));
    EXPECT_FALSE(Page::isTemplate(u"a\nb"));
}

TEST_F(CannedTextsPageTest, RowsEditTheStoredListInPlace) {
    settings.cannedTexts.set({});
    const UUID first = Page::add(settings), second = Page::add(settings);
    ASSERT_EQ(settings.cannedTexts.peek().size(), 2u);
    EXPECT_EQ(settings.cannedTexts.peek()[0], (CannedText{first, u"", u"", false}));
    auto edited = Page::snippet(settings, second);
    edited.abbreviation = u"тлф";
    Page::update(settings, edited);
    EXPECT_EQ(settings.cannedTexts.peek()[1].abbreviation, u"тлф");
    // An id no row has: a blank snippet to read, and writing it changes nothing.
    const UUID gone = UUID::random();
    EXPECT_EQ(Page::snippet(settings, gone), (CannedText{gone, u"", u"", false}));
    Page::update(settings, CannedText{gone, u"x", u"y", true});
    EXPECT_EQ(settings.cannedTexts.peek().size(), 2u);
    Page::remove(settings, first);
    ASSERT_EQ(settings.cannedTexts.peek().size(), 1u);
    EXPECT_EQ(settings.cannedTexts.peek()[0].id, second);
}

TEST(CannedTextsPage, CountAndMenuTexts) {
    const std::pair<int, std::u16string_view> counts[] = {
        {0, u"Заготовок пока нет"}, {1, u"1 заготовка"},    {2, u"2 заготовки"},   {5, u"5 заготовок"},
        {11, u"11 заготовок"},      {12, u"12 заготовок"},  {21, u"21 заготовка"}, {22, u"22 заготовки"},
        {25, u"25 заготовок"},      {111, u"111 заготовок"}};
    for (const auto& [n, text] : counts) EXPECT_EQ(Page::countText(n), text) << n;
    EXPECT_EQ(Page::menuTitle(Page::tokens[0]), u"Дата   {date}");
    // Every offered token makes a template.
    for (const auto& token : Page::tokens) EXPECT_TRUE(Page::isTemplate(token.token)) << utf8(token.token);
}

}  // namespace
}  // namespace tekstush
