/*
 * Builds a vocabulary for tests by composing the JSON form and passing it through
 * LearnedVocabulary::fromJson, so the data takes the reading path.
 */
#include "Core/SettingsUI/LearnedVocabularyFixture.h"

#include "Core/Foundation/Json.h"

namespace tekstush::testing {

LearnedVocabulary learnedVocabulary(int words, const std::vector<std::pair<std::string, int>>& phrases) {
    Json json{{"words", Json::object()}, {"pairs", Json::object()}, {"phrases", Json::object()}};
    // The words are w0, w1 and so on, all distinct, so the count is exact.
    for (int i = 0; i < words; ++i)
        json["words"]["w" + std::to_string(i)] = {{"count", 1},       {"weight", 1.0},  {"midSentence", 0},
                                                  {"capitalized", 0}, {"uppercase", 0}, {"day", 9000}};
    for (const auto& [text, count] : phrases)
        json["phrases"][text] = {{"text", text}, {"count", count}, {"weight", double(count)}, {"day", 9000}};
    // If fromJson refuses the data, the caller gets an empty vocabulary and no error.
    return LearnedVocabulary::fromJson(json).value_or(LearnedVocabulary{});
}

}  // namespace tekstush::testing
