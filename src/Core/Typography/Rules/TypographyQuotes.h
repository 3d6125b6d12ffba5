#pragma once
// Placement of quotation marks: typewriter and stray quotes become the marks of the primary locale, opening
// or closing by their neighbours (hidden fragments included), nested quotations taking the inner marks.

#include "Core/Typography/Typography.h"

#include <map>
#include <string>
#include <string_view>

namespace tekstush {

// The marks of one locale, outer level first, one character per nesting level.
struct TypographyQuoteData {
    std::u16string_view left;
    std::u16string_view right;

    static TypographyQuoteData of(TypographyLocale locale);
};

namespace TypographyQuotes {

struct Count {
    int total = 0;
    std::map<char16_t, int> byQuote;
};

Count count(std::u16string_view text);
std::u16string set(const std::u16string& text, const TypographyContext& context, const TypographyQuoteData& settings);
std::u16string setAboveTags(const std::u16string& text, const TypographyContext& context,
                            const TypographyQuoteData& settings);
std::u16string setInner(const std::u16string& text, const TypographyQuoteData& settings);
std::u16string removeDuplicates(const std::u16string& text, const TypographyQuoteData& settings);

}  // namespace TypographyQuotes

}  // namespace tekstush
