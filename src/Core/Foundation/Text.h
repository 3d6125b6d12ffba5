#pragma once
// Text helpers over ICU. Core keeps text as UTF-16, the unit lengths and offsets are counted in.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

// An ill-formed sequence becomes U+FFFD, a lone surrogate too.
std::u16string utf16(std::string_view utf8);
std::string utf8(std::u16string_view utf16);
// Appends the UTF-16 of well-formed UTF-8; false, with `out` as it was, at an ill-formed sequence.
bool appendUtf16(std::u16string& out, std::string_view utf8);

// The code point starting at `index`, and the index after it. Lone surrogates come back as themselves.
char32_t codePointAt(std::u16string_view s, std::size_t index, std::size_t* next = nullptr);
void appendCodePoint(std::u16string& s, char32_t c);

// Grapheme clusters (user-perceived characters).
std::size_t graphemeCount(std::u16string_view s);
// The first `count` graphemes of `s`.
std::u16string_view graphemePrefix(std::u16string_view s, std::size_t count);
// At most the first `units` units of `s`, one fewer where the last is the first half of a surrogate pair.
std::u16string_view unitPrefix(std::u16string_view s, std::size_t units);

// The white-space sets the system distinguishes.
enum class WhitespaceSet {
    whitespacesAndNewlines,  // Unicode Z* categories, tab, and the line-break controls U+000A-000D, U+0085
    javaScript,              // JavaScript \s: ECMAScript WhiteSpace and LineTerminator
    unicodeWhiteSpace,       // the White_Space property
    spacesAndTabs,           // Zs and tab, no line breaks
};
bool isWhitespace(char32_t c, WhitespaceSet set);
std::u16string_view trimmed(std::u16string_view s, WhitespaceSet set = WhitespaceSet::whitespacesAndNewlines);
bool isBlank(std::u16string_view s, WhitespaceSet set = WhitespaceSet::whitespacesAndNewlines);

std::u16string nfc(std::u16string_view s);
std::u16string nfd(std::u16string_view s);
bool nfcEqual(std::u16string_view a, std::u16string_view b);

// Text folded for comparison ignoring case and diacritics (ё matches е, É matches e), with a map from every
// folded unit back to the offset of the original unit it came from, so matches can be shown in the original.
struct FoldedText {
    std::u16string text;
    std::vector<std::size_t> sourceOffsets;  // sourceOffsets[i] = offset in the original of folded unit i
    // Original range covering the folded range [begin, end).
    std::pair<std::size_t, std::size_t> sourceRange(std::size_t begin, std::size_t end, std::size_t sourceLength) const;
};
FoldedText foldWithOffsets(std::u16string_view s);
std::u16string fold(std::u16string_view s);
// Appends the fold of `s` to `out`. A surrogate pair split at the end of `s` folds as itself.
void appendFolded(std::u16string_view s, std::u16string& out);

// Full case mappings (ß → SS); `locale` is an ICU locale id ("ru", "en", "" for root).
std::u16string uppercased(std::u16string_view s, const char* locale = "");
std::u16string lowercased(std::u16string_view s, const char* locale = "");
std::u16string titlecased(std::u16string_view s, const char* locale = "");
// First letter upper-cased, the rest untouched.
std::u16string capitalizedFirst(std::u16string_view s, const char* locale = "");

// ru_RU integer formatting: groups of three separated by U+00A0 (1 234 567).
std::u16string formatGroupedInteger(std::int64_t value);

enum class RussianPlural { one, few, many };
// Russian plural category of an integer: 1, 21 → one; 2-4, 22 → few; 5, 11, 111 → many.
RussianPlural russianPlural(std::int64_t n);
std::u16string_view russianPluralForm(std::int64_t n, std::u16string_view one, std::u16string_view few,
                                      std::u16string_view many);

bool isLetter(char32_t c);
bool isCyrillic(char32_t c);
bool isLatin(char32_t c);

}  // namespace tekstush
