#pragma once
// How much of a known text a recogniser got right: one less the edit distance over the text's length,
// counted in characters (code points), line breaks included.

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
    // The distance a column of 64 cells at a time, each cell's difference to the one above as two bit masks
    // (Myers, as Hyyrö extended it to any length): a page is tens of millions of cells, and the tests compile
    // unoptimised and instrumented.
    const std::size_t m = b.size(), blocks = (m + 63) / 64;
    std::u32string letters = b;
    std::ranges::sort(letters);
    letters.erase(std::unique(letters.begin(), letters.end()), letters.end());
    // The rows of each letter of the expected text, a mask per block.
    std::vector<std::uint64_t> rows(letters.size() * blocks), zeros(blocks);
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t letter = std::size_t(std::ranges::lower_bound(letters, b[i]) - letters.begin());
        rows[letter * blocks + i / 64] |= std::uint64_t(1) << (i % 64);
    }
    std::vector<std::uint64_t> up(blocks, ~std::uint64_t(0)), down(blocks);
    std::uint64_t *plus = up.data(), *minus = down.data();
    const std::size_t lastBit = (m - 1) % 64;
    std::size_t distance = m;
    for (const char32_t c : a) {
        const auto found = std::ranges::lower_bound(letters, c);
        const std::uint64_t* equal =
            found != letters.end() && *found == c ? &rows[std::size_t(found - letters.begin()) * blocks] : zeros.data();
        // The first row grows by one at every character read.
        int carry = 1;
        for (std::size_t k = 0; k < blocks; ++k) {
            std::uint64_t eq = equal[k];
            const std::uint64_t pv = plus[k], mv = minus[k], xv = eq | mv;
            if (carry < 0) eq |= 1;
            const std::uint64_t xh = (((eq & pv) + pv) ^ pv) | eq;
            std::uint64_t ph = mv | ~(xh | pv), mh = pv & xh;
            const unsigned bit = k + 1 == blocks ? unsigned(lastBit) : 63;
            const int out = int((ph >> bit) & 1) - int((mh >> bit) & 1);
            ph = (ph << 1) | (carry > 0 ? 1 : 0);
            mh = (mh << 1) | (carry < 0 ? 1 : 0);
            plus[k] = mh | ~(xv | ph);
            minus[k] = ph & xv;
            carry = out;
        }
        distance = std::size_t(std::ptrdiff_t(distance) + carry);
    }
    return 1.0 - double(std::min(distance, m)) / double(m);
}

}  // namespace tekstush::testing
