/*
 * Checks how a stored list of phrases is decoded: one broken element costs that element, and data
 * that is no array gives an empty list instead of an error.
 */
#include "Core/Suggestions/Values/SuggestionPhrase.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

const char* const first = "11111111-2222-4333-8444-555555555555";
const char* const second = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";

// Of seven elements three survive. An element needs a valid id; a text that is null or absent
// becomes empty, but a number as text drops the element. The extra key is ignored, and two
// elements with the same id are both kept.
TEST(SuggestionPhrase, BrokenElementsAreSkipped) {
    const std::string data = std::string(R"([{"id":")") + first + R"(","text":"до встречи","extra":1},)" +
                             R"({"text":"без id"},)" + R"(42,)" + R"({"id":"not a uuid","text":"x"},)" + R"({"id":")" +
                             second + R"(","text":7},)" + R"({"id":")" + second + R"(","text":null},)" + R"({"id":")" +
                             second + R"("}])";
    const auto phrases = SuggestionPhrase::decodeList(data);
    ASSERT_EQ(phrases.size(), 3u);
    EXPECT_EQ(phrases[0], (SuggestionPhrase{*UUID::parse(first), u"до встречи"}));
    EXPECT_EQ(phrases[1], (SuggestionPhrase{*UUID::parse(second), u""}));
    EXPECT_EQ(phrases[2], phrases[1]);
}

TEST(SuggestionPhrase, DataThatIsNoArrayIsEmpty) {
    for (const char* data : {"", "{}", "[", "not json", "null", R"({"id":"x"})"})
        EXPECT_TRUE(SuggestionPhrase::decodeList(data).empty()) << data;
}

}  // namespace
}  // namespace tekstush
