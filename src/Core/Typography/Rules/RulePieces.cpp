#include "Core/Typography/Rules/RulePieces.h"

namespace tekstush::typography {

std::u16string capitals(const TypographyContext& context) {
    std::u16string out;
    for (TypographyLocale locale : context.locales) out += locale == TypographyLocale::russian ? u"А-ЯЁ" : u"A-Z";
    return out;
}

bool isDigit(std::u16string_view text) {
    for (char16_t c : text)
        if (c >= u'0' && c <= u'9') return true;
    return false;
}

}  // namespace tekstush::typography
