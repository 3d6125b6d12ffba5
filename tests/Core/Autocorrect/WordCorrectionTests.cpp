#include "Core/Autocorrect/WordCorrection.h"

#include <gtest/gtest.h>

#include <set>

namespace tekstush {
namespace {

TEST(WordCorrection, TextsJoinTheStrokesAcrossWords) {
    const WordCorrection correction{
        .original = {{0, false, u"в"}, spaceStroke, {1, false, u"о"}},
        .replacement = {{0, true, u"В"}, {1, false, u"о"}},
        .spansPreviousWord = true,
    };
    EXPECT_EQ(correction.originalText(), u"в о");
    EXPECT_EQ(correction.replacementText(), u"Во");
}

TEST(WordCorrection, ReasonsAreLoggedByTheirCaseNames) {
    using Reason = WordCorrection::Reason;
    const std::pair<Reason, std::string_view> names[] = {
        {Reason::replacement, "replacement"}, {Reason::spelling, "spelling"},     {Reason::letterCase, "letterCase"},
        {Reason::punctuation, "punctuation"}, {Reason::typography, "typography"}, {Reason::wordChoice, "wordChoice"},
        {Reason::comma, "comma"},
    };
    for (const auto& [reason, name] : names) {
        EXPECT_EQ(rawValue(reason), name);
        EXPECT_EQ(wordCorrectionReason(name), reason);
    }
    EXPECT_EQ(wordCorrectionReason("Spelling"), std::nullopt);
}

}  // namespace
}  // namespace tekstush
