#pragma once
// Small dictionaries and vocabularies for the suggestion tests.

#include "Core/Foundation/Text.h"
#include "Core/Suggestions/FrequencyDictionary.h"
#include "Core/Suggestions/LearnedVocabulary.h"
#include "Core/Suggestions/SuggestionText.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tekstush::testing {

// The day number the tests call today.
inline constexpr std::int64_t today = 9000;

struct Weighted {
    std::string word;
    double weight;
};

// A dictionary whose entries carry these weights (rounded to the file's float).
inline FrequencyDictionary dictionary(const std::vector<Weighted>& russian, const std::vector<Weighted>& english = {}) {
    std::string text;
    for (const auto* list : {&russian, &english}) {
        if (list->empty()) continue;
        text += list == &russian ? "@ru\n" : "@en\n";
        for (const auto& [word, weight] : *list) text += fmt::format("0{} {:.12g}\n", word, 8 * std::log2(weight));
    }
    return FrequencyDictionary::parse(text);
}

// What the user typed: the word's start after these words, in Russian unless told.
inline SuggestionContext context(std::u16string fragment, std::vector<std::u16string> previous = {},
                                 LayoutLanguage language = LayoutLanguage::russian) {
    return {std::move(previous), std::move(fragment), language};
}

inline const LearnedVocabulary::Acceptance acceptAll = [](const std::u16string&, LayoutLanguage) { return true; };

// Learns `token` `times` times, each after `after`.
inline void learn(LearnedVocabulary& vocabulary, std::u16string_view token, int times, std::int64_t day,
                  const std::vector<std::u16string>& after = {}) {
    for (int i = 0; i < times; ++i) vocabulary.learn(token, after, day, acceptAll);
}

}  // namespace tekstush::testing
