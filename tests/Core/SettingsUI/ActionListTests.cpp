#include "Core/Foundation/Text.h"
#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/ActionList.h"
#include "Platform/Fake/FakeDefaults.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tekstush {
namespace {

using ::testing::ElementsAre;
using A = TextAction;

PopupActionID b(A action) {
    return PopupActionID::builtIn(action);
}

struct ActionListTest : ::testing::Test {
    AppSettings settings{std::make_shared<FakeDefaults>()};
    const PopupActionID separator = PopupActionID::separator(PopupActionID::defaultSeparatorID());

    CustomAction command(std::u16string title, CustomAction::Kind kind, std::u16string templateText) {
        CustomAction action{.id = UUID::random(),
                            .title = std::move(title),
                            .systemImage = "star",
                            .kind = kind,
                            .templateText = std::move(templateText)};
        settings.customActions.modify([&](auto& list) { list.push_back(action); });
        return action;
    }
};

TEST_F(ActionListTest, TheDefaultLayoutShowsElevenEnabledRowsAndOnlyFourPencils) {
    const auto rows = ActionList::orderedActions(settings);
    EXPECT_EQ(rows, PopupActionID::defaultLayout());
    ASSERT_EQ(rows.size(), 11u);
    std::vector<PopupActionID> configurable;
    for (const auto& row : rows) {
        EXPECT_TRUE(ActionList::isEnabled(settings, row));
        if (ActionList::isConfigurable(row)) configurable.push_back(row);
    }
    EXPECT_THAT(configurable, ElementsAre(b(A::search), b(A::translate), b(A::spellcheck), b(A::typography)));
    EXPECT_EQ(ActionList::title(settings, rows[3]), u"Разделитель");
    EXPECT_EQ(ActionList::symbol(settings, rows[3]), "");
}

TEST_F(ActionListTest, ASwitchedOffButtonComesBackAsTheLastButton) {
    ActionList::setEnabled(settings, b(A::transform), false);
    auto rows = ActionList::orderedActions(settings);
    EXPECT_EQ(rows.back(), b(A::transform));
    EXPECT_FALSE(ActionList::isEnabled(settings, b(A::transform)));

    ActionList::setEnabled(settings, b(A::transform), true);
    EXPECT_EQ(settings.enabledActions.peek().back(), b(A::transform));
    EXPECT_EQ(settings.enabledActions.peek()[settings.enabledActions.peek().size() - 2], b(A::more));
    // Switching on what is on changes nothing.
    const auto before = settings.enabledActions.peek();
    ActionList::setEnabled(settings, b(A::copy), true);
    EXPECT_EQ(settings.enabledActions.peek(), before);
}

TEST_F(ActionListTest, WithEverythingOffSeparatorsLeadThenActionsThenCommands) {
    const auto first = command(u"Первая", CustomAction::Kind::openURL, u"https://e.org/{text}");
    const auto second = command(u"Вторая", CustomAction::Kind::shellScript, u"cat");
    settings.enabledActions.set({separator, b(A::copy), PopupActionID::custom(second.id)});
    for (const auto& row : ActionList::orderedActions(settings))
        if (row.kind != PopupActionID::Kind::separator) ActionList::setEnabled(settings, row, false);
    EXPECT_THAT(ActionList::orderedActions(settings),
                ElementsAre(separator, b(A::copy), b(A::cut), b(A::paste), b(A::search), b(A::translate),
                            b(A::transform), b(A::spellcheck), b(A::typography), b(A::define), b(A::more),
                            PopupActionID::custom(first.id), PopupActionID::custom(second.id)));
    // A newly enabled command goes after the separator left behind.
    ActionList::setEnabled(settings, PopupActionID::custom(second.id), true);
    EXPECT_THAT(settings.enabledActions.peek(), ElementsAre(separator, PopupActionID::custom(second.id)));
}

TEST_F(ActionListTest, DraggingReordersOnlyTheEnabledEntries) {
    struct Case {
        std::set<std::size_t> from;
        std::size_t to;
        std::vector<PopupActionID> stored;
    };
    // Enabled: copy, separator, search; then the eight switched-off actions, rows 3 to 10.
    const std::vector<PopupActionID> start{b(A::copy), separator, b(A::search)};
    const Case cases[] = {
        {{2}, 0, {b(A::search), b(A::copy), separator}},
        {{0}, 3, {separator, b(A::search), b(A::copy)}},
        // Dropped among the switched-off rows, or at the very end: the last enabled entry.
        {{0}, 8, {separator, b(A::search), b(A::copy)}},
        {{0}, 11, {separator, b(A::search), b(A::copy)}},
        {{0, 2}, 2, {separator, b(A::copy), b(A::search)}},
        // A switched-off row dragged anywhere is stored nowhere.
        {{4}, 0, start},
        {{5, 6}, 1, start},
    };
    for (const Case& c : cases) {
        settings.enabledActions.set(start);
        ActionList::move(settings, c.from, c.to);
        EXPECT_EQ(settings.enabledActions.peek(), c.stored) << *c.from.begin() << " to " << c.to;
    }
    settings.enabledActions.set(start);
    ActionList::move(settings, {0}, 11);
    const auto rows = ActionList::orderedActions(settings);
    EXPECT_EQ(rows[2], b(A::copy));
    EXPECT_EQ(rows[3], b(A::cut));
}

TEST_F(ActionListTest, RemovingASeparatorRemovesEveryOccurrence) {
    const auto other = PopupActionID::separator(UUID::random());
    settings.enabledActions.set({separator, b(A::copy), separator, other});
    ActionList::removeSeparator(settings, separator);
    EXPECT_THAT(settings.enabledActions.peek(), ElementsAre(b(A::copy), other));
}

TEST_F(ActionListTest, CommandRowsNameTheKindAndWarnOfABlankTemplate) {
    struct Case {
        std::u16string title;
        CustomAction::Kind kind;
        std::u16string templateText;
        std::u16string shown;
        std::optional<std::u16string> warning;
    };
    const Case cases[] = {
        {u"  \n", CustomAction::Kind::shellScript, u" \n\t", u"Выполнить команду", u"нет команды"},
        {u"", CustomAction::Kind::openURL, u"", u"Открыть адрес", u"нет адреса"},
        {u" Словарь ", CustomAction::Kind::openURL, u"https://e.org/{text}", u"Словарь", std::nullopt},
        {u"Верхний", CustomAction::Kind::shellScript, u"tr a-z A-Z", u"Верхний", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto action = command(c.title, c.kind, c.templateText);
        const auto entry = PopupActionID::custom(action.id);
        EXPECT_EQ(ActionList::title(settings, entry), c.shown);
        EXPECT_EQ(ActionList::warning(settings, entry), c.warning) << utf8(c.shown);
        EXPECT_EQ(ActionList::symbol(settings, entry), "star");
        EXPECT_FALSE(ActionList::isConfigurable(entry));
    }
    const auto missing = PopupActionID::custom(UUID::random());
    EXPECT_EQ(ActionList::title(settings, missing), u"");
    EXPECT_EQ(ActionList::symbol(settings, missing), "questionmark");
    EXPECT_EQ(ActionList::warning(settings, missing), std::nullopt);
    EXPECT_EQ(ActionList::warning(settings, b(A::copy)), std::nullopt);
}

TEST(ActionList, ThePencilOpensItsRowOrClosesIt) {
    const auto search = b(A::search), translate = b(A::translate);
    EXPECT_EQ(ActionList::pencilPressed(std::nullopt, search), search);
    EXPECT_EQ(ActionList::pencilPressed(search, search), std::nullopt);
    EXPECT_EQ(ActionList::pencilPressed(search, translate), translate);
}

}  // namespace
}  // namespace tekstush
