#include "Core/Autocorrect/WordCorrection.h"

#include <gtest/gtest.h>

#include <set>

namespace tekstush {
namespace {

TEST(WordCorrection, ReasonsAreLoggedByTheirCaseNames) {
    using Reason = WordCorrection::Reason;
    const std::pair<Reason, std::string_view> names[] = {
        {Reason::replacement, "replacement"},
        {Reason::spelling, "spelling"},
        {Reason::letterCase, "letterCase"},
        {Reason::punctuation, "punctuation"},
        {Reason::typography, "typography"},
        {Reason::wordChoice, "wordChoice"},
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
