#include "Core/Typography/Rules/RuleHandlers.h"

// Typography rules: quotes.
// Each rule returns the text unchanged until it is written.

namespace tekstush::typography {

std::u16string quote(const std::u16string& text, TypographyContext&) { return text; }  // common/punctuation/quote

}  // namespace tekstush::typography
