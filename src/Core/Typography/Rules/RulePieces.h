#pragma once
// Pieces the rule patterns share: special characters and the texts that depend on the primary locale.

#include "Core/Typography/Typography.h"

#include <string>
#include <string_view>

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

// True when the text holds one of the ASCII digits.
bool isDigit(std::u16string_view text);

}  // namespace tekstush::typography
