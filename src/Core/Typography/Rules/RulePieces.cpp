#include "Core/Typography/Rules/RulePieces.h"

#include "Core/Foundation/Text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace tekstush::typography {

std::u16string capitals(const TypographyContext& context) {
    std::u16string out;
    for (TypographyLocale locale : context.locales) out += locale == TypographyLocale::russian ? u"А-ЯЁ" : u"A-Z";
    return out;
}

bool containsFolded(std::u16string_view text, std::u16string_view words) {
    std::u16string folded(text.size() * 3 + 1, u'\0');  // a unit folds to three at most
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), text.data(),
                                         static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) return true;
    folded.resize(static_cast<std::size_t>(length));
    for (std::size_t at = 0; at <= words.size();) {
        const std::size_t bar = std::min(words.find(u'|', at), words.size());
        if (folded.find(words.substr(at, bar - at)) != std::u16string::npos) return true;
        at = bar + 1;
    }
    return false;
}

bool occursBefore(std::u16string_view text, std::u16string_view needle, std::u16string_view after, bool afterSpace) {
    for (std::size_t at = text.find(needle); at != std::u16string_view::npos; at = text.find(needle, at + 1)) {
        if (afterSpace && (at == 0 || !isWhitespace(text[at - 1], WhitespaceSet::javaScript))) continue;
        const std::size_t end = at + needle.size();
        if (end == text.size() || after.find(text[end]) != std::u16string_view::npos) return true;
    }
    return false;
}

bool isDigit(std::u16string_view text) {
    for (char16_t c : text)
        if (c >= u'0' && c <= u'9') return true;
    return false;
}

}  // namespace tekstush::typography
