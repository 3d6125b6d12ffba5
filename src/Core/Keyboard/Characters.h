#pragma once
// Words are judged character by character, a character being a grapheme cluster.

#include <string_view>
#include <vector>

namespace tekstush {

// The grapheme clusters of `text`, as views into it.
std::vector<std::u16string_view> characters(std::u16string_view text);
// Whether every code unit of `text` is a character of its own: true for most words typed on a keyboard,
// whose characters then need no break iterator.
bool unitsAreCharacters(std::u16string_view text);

// The single code point a character consists of, or `multiScalar` when it has several or none.
inline constexpr char32_t multiScalar = 0xFFFFFFFF;
char32_t singleScalar(std::u16string_view character);

}  // namespace tekstush
