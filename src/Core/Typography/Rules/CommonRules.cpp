#include "Core/Typography/Rules/RuleHandlers.h"

// Typography rules: common punctuation, numbers and symbols.
// Each rule returns the text unchanged until it is written.

namespace tekstush::typography {

std::u16string delBOM(const std::u16string& text, TypographyContext&) { return text; }  // common/other/delBOM
std::u16string copy(const std::u16string& text, TypographyContext&) { return text; }  // common/symbols/copy
std::u16string cf(const std::u16string& text, TypographyContext&) { return text; }  // common/symbols/cf
std::u16string arrow(const std::u16string& text, TypographyContext&) { return text; }  // common/symbols/arrow
std::u16string times(const std::u16string& text, TypographyContext&) { return text; }  // common/number/times
std::u16string mathSigns(const std::u16string& text, TypographyContext&) { return text; }  // common/number/mathSigns
std::u16string fraction(const std::u16string& text, TypographyContext&) { return text; }  // common/number/fraction
std::u16string enDashMain(const std::u16string& text, TypographyContext&) { return text; }  // en-US/dash/main
std::u16string hellip(const std::u16string& text, TypographyContext&) { return text; }  // common/punctuation/hellip
std::u16string delDoublePunctuation(const std::u16string& text, TypographyContext&) { return text; }  // common/punctuation/delDoublePunctuation
std::u16string apostrophe(const std::u16string& text, TypographyContext&) { return text; }  // common/punctuation/apostrophe
std::u16string quoteLink(const std::u16string& text, TypographyContext&) { return text; }  // common/punctuation/quoteLink
std::u16string digitGrouping(const std::u16string& text, TypographyContext&) { return text; }  // common/number/digitGrouping
std::u16string repeatWord(const std::u16string& text, TypographyContext&) { return text; }  // common/other/repeatWord

}  // namespace tekstush::typography
