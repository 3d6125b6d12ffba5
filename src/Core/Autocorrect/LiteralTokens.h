#pragma once
// Tokens a careful writer types exactly as they must stay: links, e-mail addresses, domain and file
// names, paths, command-line options and identifiers. No automatic stage of the corrector touches them,
// not even the capital at a sentence start.

#include <cstddef>
#include <string_view>

namespace tekstush::WordCorrector {

// A token as typed, with the punctuation around it: whether it reads as a link (a scheme or www.), an
// address or handle (@), a path (/ or \), an option (-x, --name), an identifier (snake_case, camelCase,
// iOS, a letter followed by a digit, utf-8) or a domain or file name (a dot inside, followed by a small letter or
// a digit, unless both sides are single letters as in т.е). A word typed with Caps Lock on has the shape
// of iOS too (пРИВЕТ): only its keys tell the two apart.
bool isLiteralToken(std::u16string_view token);

// A word in capitals of at most `maximumAcronymLetters` letters: an abbreviation such as СНИЛС or README
// that no spell checker knows and none may correct; also with a case or plural ending of up to
// `maximumAcronymEnding` small letters after two capitals or more (СНИЛСа, ВУЗе, APIs).
inline constexpr std::size_t maximumAcronymLetters = 6;
inline constexpr std::size_t maximumAcronymEnding = 3;
bool isAcronym(std::u16string_view word);

// Whether no spelling fix may touch the word: an acronym, or any word with a digit (utf-8, COVID-19).
bool keepsItsSpelling(std::u16string_view word);

}  // namespace tekstush::WordCorrector
