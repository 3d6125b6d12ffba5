#pragma once
// Pieces the rule patterns share: special characters and the texts that depend on the primary locale.

#include "Core/Typography/Typography.h"

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tekstush::typography {

inline constexpr std::u16string_view nbsp = u"\u00A0";
inline constexpr std::u16string_view nnbsp = u"\u202F";
inline constexpr std::u16string_view thin = u"\u2009";
inline constexpr std::u16string_view labelEdge = u"\uF000";
// The nine quotation characters.
inline constexpr std::u16string_view quoteCharacters = u"«‹»›„“‟”\"";
// Alternatives of a dash, for a group of their own: "-", "--", figure, en and em dash.
inline constexpr std::u16string_view dashes = u"--?|‒|–|—";

inline TypographyLocale primaryLocale(const TypographyContext& context) {
    return context.locales.empty() ? TypographyLocale::russian : context.locales.front();
}
inline bool isRussianPrimary(const TypographyContext& context) {
    return primaryLocale(context) == TypographyLocale::russian;
}

// The closing quote marks of the primary locale, outer then inner.
inline std::u16string_view rightQuotes(const TypographyContext& context) {
    return isRussianPrimary(context) ? u"»“‘" : u"”’";
}

// The letter ranges of the context in upper case ("А-ЯЁA-Z").
std::u16string capitals(const TypographyContext& context);

// What a rule builds from the context's locales (an expression, a set of words), built once per thread for
// each list of locales rather than on every call; one cache per call site, as `build` is that site's lambda.
// A deque keeps the returned references valid while others are added.
template <class Build>
const auto& perLocales(const TypographyContext& context, const Build& build) {
    using Value = decltype(build());
    thread_local std::deque<std::pair<std::vector<TypographyLocale>, Value>> built;
    for (const auto& [locales, value] : built)
        if (locales == context.locales) return value;
    return built.emplace_back(context.locales, build()).second;
}

// ASCII and the basic Cyrillic letters fold one unit to one, the same in full folding as in simple.
inline bool foldsAlone(char16_t c) {
    return c < 0x80 || (c >= 0x0400 && c <= 0x045F);
}

// The folded form of a unit that folds alone; any other unit as it is.
inline char16_t foldedAlone(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 0x20);
    if (c >= 0x0410 && c <= 0x042F) return static_cast<char16_t>(c + 0x20);  // А-Я
    if (c >= 0x0400 && c <= 0x040F) return static_cast<char16_t>(c + 0x50);  // Ѐ-Џ
    return c;
}

inline bool isAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Cheap tests a rule runs before its expression: each answers false only where the expression cannot match,
// so the rule may then return the text as it is.

// True when one of the words ("a|b|c", in case-folded form) occurs in the text under full case folding, as a
// case-insensitive expression compares them.
bool containsFolded(std::u16string_view text, std::u16string_view words);

// True when the needle occurs at the end of the text or before a unit of `after`, and, when `afterSpace`, just
// after white space.
bool occursBefore(std::u16string_view text, std::u16string_view needle, std::u16string_view after,
                  bool afterSpace = false);

// True when the text holds one of the ASCII digits.
bool isDigit(std::u16string_view text);

// The first position at or after `from` holding an ASCII digit, or the text's size.
std::size_t nextDigit(std::u16string_view text, std::size_t from);

// True when an ASCII digit stands just before a unit of `units`, or before a space or no-break space before one.
bool digitBefore(std::u16string_view text, std::u16string_view units);

// True when two digits, a "-", "." or "/", two digits, one of those again and two digits follow each other.
bool holdsDatePattern(std::u16string_view text);

// Whether a Roman numeral (I, V, X) of the text is followed by a century mark ("в", "в.", after an optional
// space or no-break space, then punctuation, a line end or the end), or by a dash ("-", "--", "‒", "–", "—"),
// another numeral and one or two such marks, as the century expressions take them.
struct RomanNumeralsFollowed {
    bool byCentury = false;
    bool byRange = false;
};
RomanNumeralsFollowed romanNumeralsFollowed(std::u16string_view text);

// True when four digits, a dash ("-", "--", "‒", "–", "—"), four digits and a year mark ("г", "г.", "гг.", after
// an optional space or no-break space, then punctuation, white space or the end) follow each other.
bool holdsYearRange(std::u16string_view text);

}  // namespace tekstush::typography
