#pragma once
// How much of a known text a recogniser got right: one less the edit distance over the text's length,
// counted in characters (code points), line breaks included.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush::testing {

inline std::u32string codePoints(std::u16string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < s.size() && s[i + 1] >= 0xdc00 && s[i + 1] < 0xe000)
            c = 0x10000 + ((c - 0xd800) << 10) + (s[++i] - 0xdc00);
        out.push_back(c);
    }
    return out;
}

inline double characterAccuracy(std::u16string_view recognised, std::u16string_view expected) {
    const auto a = codePoints(recognised), b = codePoints(expected);
    if (b.empty()) return a.empty() ? 1.0 : 0.0;
    std::vector<std::size_t> row(b.size() + 1), next(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        next[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(row, next);
    }
    return 1.0 - double(std::min(row[b.size()], b.size())) / double(b.size());
}

}  // namespace tekstush::testing
