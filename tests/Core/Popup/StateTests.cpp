/*
 * Checks the values behind the popup's state: command output and its truncation, the running time
 * of a command, and the detail pane with its sizing key, equality and owning button. These are
 * plain values computed on construction or on request, so no clock or queue is needed. A pane's
 * detail wraps one of several panel types, and each of those used here carries an id and a phase,
 * on which the key and the comparison rest.
 */
#include "Core/Popup/PopupState.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

TEST(CommandOutput, TruncatesAtTenThousandCharacters) {
    struct Case {
        std::u16string text;
        bool truncated;
        std::size_t shown;
    };
    // 10,000 graphemes of two units each. They pass uncut with 20,000 units shown, which proves
    // that the limit counts characters and not units; one more letter sets the flag and leaves
    // those 20,000 on show.
    std::u16string accents;
    for (int i = 0; i < 10'000; ++i) accents += u"е\u0301";
    for (const auto& c : std::vector<Case>{{std::u16string(10'000, u'a'), false, 10'000},
                                           {std::u16string(10'001, u'a'), true, 10'000},
                                           {accents, false, 20'000},
                                           {accents + u"x", true, 20'000}}) {
        const CommandOutput out(c.text);
        EXPECT_EQ(out.isTruncated, c.truncated);
        EXPECT_EQ(out.displayedText.size(), c.shown);
        // The full text is kept even when the displayed one is cut.
        EXPECT_EQ(out.text, c.text);
    }
}

TEST(CommandOutput, CodeIsJudgedOnTheShownTrimmedText) {
    EXPECT_TRUE(CommandOutput(u"\n  int main() {\n    return 0;\n  }\n").isCode);
    EXPECT_FALSE(CommandOutput(u"Привет, мир").isCode);
    // The code starts after the 10,000th character, so the displayed part is nothing but spaces
    // and is empty once trimmed. Judging the full text would wrongly call this code.
    EXPECT_FALSE(CommandOutput(std::u16string(10'000, u' ') + u"int main() { return 0; }").isCode);
}

TEST(PanelCommand, ElapsedText) {
    struct Case {
        double seconds;
        std::optional<std::u16string> text;
    };
    // Nothing is shown below one second, negative times included. Fractions are cut and not
    // rounded, so 59.99 stays at 59 s and never reads as 60, and from a minute on the seconds
    // remain even when they are 0.
    for (const auto& c : std::vector<Case>{{-5, std::nullopt},
                                           {0.9, std::nullopt},
                                           {1, u"1 с"},
                                           {59.99, u"59 с"},
                                           {60, u"1 мин 0 с"},
                                           {125, u"2 мин 5 с"}}) {
        EXPECT_EQ(PanelCommand::elapsedText(c.seconds), c.text) << c.seconds;
    }
}

TEST(PopupDetail, SizingKeysFollowThePhaseWord) {
    // Parsed from lower case while the expected keys hold capitals, so the key must use the UUID's
    // canonical upper-case text.
    const auto id = *UUID::parse("abcdefab-0000-4000-8000-000000000001");
    const std::string text = "ABCDEFAB-0000-4000-8000-000000000001";
    struct Case {
        PopupDetail detail;
        std::string key;
    };
    // A key is made of the pane's kind, its id and a word for the phase. Checking and Translating
    // share "busy", so passing from one to the other leaves the key alone, while finishing or
    // failing changes it. The failure message does not enter the key.
    for (const auto& c : std::vector<Case>{
             {{PanelTranslation{id, {}, {}, PanelTranslation::Checking{}}}, "translation " + text + " busy"},
             {{PanelTranslation{id, {}, {}, PanelTranslation::Translating{}}}, "translation " + text + " busy"},
             {{PanelTranslation{id, {}, {}, PanelTranslation::Done{}}}, "translation " + text + " done"},
             {{PanelTranslation{id, {}, {}, PanelTranslation::NeedsDownload{}}}, "translation " + text + " download"},
             {{PanelTranslation{id, {}, {}, PanelTranslation::Failed{u"нет"}}}, "translation " + text + " failed"},
             {{PanelSpelling{id, PanelSpelling::Checking{}}}, "spelling " + text + " busy"},
             {{PanelSpelling{id, PanelSpelling::Done{}}}, "spelling " + text + " done"},
             {{PanelTypography{id, PanelTypography::Working{}}}, "typography " + text + " busy"},
             {{PanelCommand{id, {}, u"", {}, PanelCommand::Running{}}}, "command " + text + " busy"},
             {{PanelCommand{id, {}, u"", {}, PanelCommand::Failed{u"x"}}}, "command " + text + " failed"},
             {{PanelCommand{id, {}, u"", {}, PanelCommand::Done{}}}, "command " + text + " done"}}) {
        EXPECT_EQ(c.detail.sizingKey(), c.key);
    }
}

// With no detail no button is active. A command pane is matched by the id of its custom action and
// not by the pane's own id, which is why the two are different random values here.
TEST(PopupState, TheButtonOwningThePaneIsActive) {
    const auto custom = UUID::random();
    PopupState state;
    EXPECT_FALSE(state.isActive(PopupActionID::builtIn(TextAction::translate)));
    state.detail = PopupDetail{PanelCommand{UUID::random(), custom, u"wc", {}, PanelCommand::Running{}}};
    EXPECT_TRUE(state.isActive(PopupActionID::custom(custom)));
    EXPECT_FALSE(state.isActive(PopupActionID::builtIn(TextAction::more)));
    state.detail = PopupDetail{PanelSpelling{}};
    EXPECT_TRUE(state.isActive(PopupActionID::builtIn(TextAction::spellcheck)));
}

// Two panes in the same phase still differ when their ids do, and two failures with the same id
// differ by message. The sizing key is coarser, since it leaves the message out.
TEST(PopupDetail, EqualityIncludesIdsAndPayloads) {
    const auto id = UUID::random();
    EXPECT_EQ((PopupDetail{PanelSpelling{id, PanelSpelling::Checking{}}}),
              (PopupDetail{PanelSpelling{id, PanelSpelling::Checking{}}}));
    EXPECT_NE((PopupDetail{PanelSpelling{id, PanelSpelling::Checking{}}}),
              (PopupDetail{PanelSpelling{UUID::random(), PanelSpelling::Checking{}}}));
    EXPECT_NE((PopupDetail{PanelSpelling{id, PanelSpelling::Failed{u"a"}}}),
              (PopupDetail{PanelSpelling{id, PanelSpelling::Failed{u"b"}}}));
}

}  // namespace
}  // namespace tekstush
