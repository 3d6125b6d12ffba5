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
    // Plain pointers and comparisons: tests compile unoptimised, and a page is tens of millions of cells.
    std::vector<std::size_t> rows(2 * (b.size() + 1));
    std::size_t *row = rows.data(), *next = row + b.size() + 1;
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        const char32_t c = a[i - 1];
        const char32_t* other = b.data();
        next[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t cost = row[j - 1] + (c == other[j - 1] ? 0 : 1);
            if (row[j] + 1 < cost) cost = row[j] + 1;
            if (next[j - 1] + 1 < cost) cost = next[j - 1] + 1;
            next[j] = cost;
        }
        std::swap(row, next);
    }
    return 1.0 - double(std::min(row[b.size()], b.size())) / double(b.size());
}

}  // namespace tekstush::testing
