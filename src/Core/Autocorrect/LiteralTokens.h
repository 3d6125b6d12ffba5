#pragma once
// Tokens a careful writer types exactly as they must stay: links, e-mail addresses, domain and file
// names, paths, command-line options and identifiers. No automatic stage of the corrector touches them,
// not even the capital at a sentence start.

#include <cstddef>
#include <string_view>

namespace tekstush::WordCorrector {

// A token as typed, with the punctuation around it: whether it reads as a link (a scheme or www.), an
// address or handle (@), a path (/ or \), an option (-x, --name), an identifier (snake_case, camelCase,
// a letter followed by a digit) or a domain or file name (a dot inside, followed by a small letter or a
// digit, unless both sides are single letters as in т.е).
bool isLiteralToken(std::u16string_view token);

// A word in capitals of at most `maximumAcronymLetters` letters: an abbreviation such as СНИЛС or README
// that no spell checker knows and none may correct.
inline constexpr std::size_t maximumAcronymLetters = 6;
bool isAcronym(std::u16string_view word);

}  // namespace tekstush::WordCorrector
