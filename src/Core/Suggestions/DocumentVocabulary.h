#pragma once
// The words of the document around the caret, read once per document read: how often each occurs (a
// suggestion source), the tokens before the caret (the sentence being typed) and the word at the caret.
// Immutable once built.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tekstush {

class DocumentVocabulary {
public:
    static constexpr std::size_t maximumWordsBefore = 30;
    static constexpr std::size_t maximumEarlier = 2500;  // characters
    static constexpr std::size_t maximumPreceding = 2;

    struct Word {
        std::u16string key;      // folded
        std::u16string display;  // as it last occurred
        int count = 0;
        bool operator==(const Word&) const = default;
    };

    DocumentVocabulary() = default;
    DocumentVocabulary(std::u16string_view before, std::u16string_view after);

    // Every counted word whose key starts with the (already folded) prefix; no order.
    std::vector<Word> words(std::u16string_view prefix) const;
    // The typed fragment is only the tail of the word at the caret: typing began inside a word.
    bool startsMidWord(std::u16string_view fragment) const;

    std::unordered_map<std::u16string, int> counts;
    std::unordered_map<std::u16string, std::u16string> forms;
    std::vector<std::u16string> precedingWords;
    std::vector<std::u16string> wordsBefore;
    std::u16string earlierText;
    std::u16string wordAtCaret;

    bool operator==(const DocumentVocabulary&) const = default;
};

}  // namespace tekstush
