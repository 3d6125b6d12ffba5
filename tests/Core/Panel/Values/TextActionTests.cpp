/*
 * Checks the text forms of built-in actions and of popup entries, which can be a built-in action,
 * a custom action or a separator. Names must survive the way to text and back, and the default
 * layout is compared as text, so its order and its separator id are fixed.
 */
#include "Core/Panel/Values/TextAction.h"

#include <gtest/gtest.h>

using namespace tekstush;

TEST(TextAction, NamesTitlesAndIcons) {
    // Walking the name table covers an action added to it later without touching this test.
    for (TextAction action : textActionNames.all()) {
        EXPECT_EQ(textAction(rawValue(action)), action);
        EXPECT_FALSE(title(action).empty());
        EXPECT_FALSE(systemImage(action).empty());
    }
    EXPECT_EQ(title(TextAction::spellcheck), u"Проверить орфографию");
    EXPECT_EQ(systemImage(TextAction::define), "character.book.closed");
    EXPECT_FALSE(textAction("Copy"));
    EXPECT_FALSE(textAction(" copy"));
}

TEST(PopupActionID, StringForms) {
    const auto id = *UUID::parse("5c0b7e2a-1d3f-4e8b-9a6c-2f4d8e1b3a70");
    struct Case {
        const char* text;
        std::optional<PopupActionID> expected;
    };
    // Prefixes and action names must match exactly, but the id after the colon may be in either
    // case. Braces, a space before the id or a missing id make the entry unreadable.
    const Case cases[] = {
        {"copy", PopupActionID::builtIn(TextAction::copy)},
        {"more", PopupActionID::builtIn(TextAction::more)},
        {"custom:5c0b7e2a-1d3f-4e8b-9a6c-2f4d8e1b3a70", PopupActionID::custom(id)},
        {"separator:5C0B7E2A-1D3F-4E8B-9A6C-2F4D8E1B3A70", PopupActionID::separator(id)},
        {"Copy", std::nullopt},
        {" copy", std::nullopt},
        {"separator:", std::nullopt},
        {"custom:{5C0B7E2A-1D3F-4E8B-9A6C-2F4D8E1B3A70}", std::nullopt},
        {"custom: 5C0B7E2A-1D3F-4E8B-9A6C-2F4D8E1B3A70", std::nullopt},
        {"Custom:5C0B7E2A-1D3F-4E8B-9A6C-2F4D8E1B3A70", std::nullopt},
        {"openLink", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(PopupActionID::parse(c.text), c.expected) << c.text;
    // Ids are written in capitals, so text read in lower case does not come back letter for
    // letter.
    EXPECT_EQ(PopupActionID::custom(id).rawValue(), "custom:5C0B7E2A-1D3F-4E8B-9A6C-2F4D8E1B3A70");
    // The kind is part of the identity: the same id under another prefix is another entry.
    EXPECT_NE(PopupActionID::custom(id), PopupActionID::separator(id));
}

TEST(PopupActionID, DefaultLayout) {
    std::vector<std::string> texts;
    for (const auto& entry : PopupActionID::defaultLayout()) texts.push_back(entry.rawValue());
    EXPECT_EQ(texts, (std::vector<std::string>{"copy", "cut", "paste", "separator:5E9A2A7C-0000-4000-8000-000000000001",
                                               "search", "translate", "transform", "spellcheck", "typography", "define",
                                               "more"}));
}
