#include "Core/Typography/Rules/RuleHandlers.h"

// Typography rules: phone numbers.
// Each rule returns the text unchanged until it is written.

namespace tekstush::typography {

std::u16string ruPhoneNumber(const std::u16string& text, TypographyContext&) { return text; }  // ru/other/phone-number

}  // namespace tekstush::typography
