#pragma once
// The changed stretches between two strings, compared by Unicode scalar and reported in UTF-16 ranges.

#include "Core/RichText/RichText.h"

#include <string_view>
#include <vector>

namespace tekstush {

namespace TextDiff {

struct Hunk {
    TextRange oldRange;  // in the first string
    TextRange newRange;  // in the second string
    bool operator==(const Hunk&) const = default;
};

// Empty when the strings are equal. A pure insertion or deletion is widened by one unchanged scalar so that
// both sides show something; touching changes are merged. Memory stays linear in the strings' length. A long
// stretch with many changes, as many lines on both sides, is compared line by line.
std::vector<Hunk> hunks(std::u16string_view from, std::u16string_view to);

// Scalars removed plus scalars inserted by the edit script between two strings (its length).
std::size_t editLength(std::u16string_view from, std::u16string_view to);

}  // namespace TextDiff

}  // namespace tekstush
