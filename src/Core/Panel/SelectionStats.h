#pragma once
// The one-line summary of a selection that the panel's word menu shows: characters, words and lines,
// counted and worded in Russian.

#include <cstdint>
#include <string>
#include <string_view>

namespace tekstush {

struct SelectionStats {
    std::int64_t characterCount = 0;      // user-perceived characters
    std::int64_t nonWhitespaceCount = 0;  // of those, the ones that are not white space or line breaks
    std::int64_t wordCount = 0;
    std::int64_t lineCount = 0;  // 0 for a text of nothing but line breaks

    SelectionStats() = default;
    explicit SelectionStats(std::u16string_view text);

    // "11 символов, без пробелов 10 · 2 слова"; the lines only when there are two or more.
    std::u16string summary() const;

    bool operator==(const SelectionStats&) const = default;
};

}  // namespace tekstush
