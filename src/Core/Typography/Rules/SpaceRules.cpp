#include "Core/Typography/Rules/RuleHandlers.h"

// Typography rules: spaces and no-break spaces.
// Each rule returns the text unchanged until it is written.

namespace tekstush::typography {

std::u16string replaceTab(const std::u16string& text, TypographyContext&) { return text; }  // common/space/replaceTab
std::u16string trimLeft(const std::u16string& text, TypographyContext&) { return text; }  // common/space/trimLeft
std::u16string trimRight(const std::u16string& text, TypographyContext&) { return text; }  // common/space/trimRight
std::u16string delTrailingBlanks(const std::u16string& text, TypographyContext&) { return text; }  // common/space/delTrailingBlanks
std::u16string delRepeatSpace(const std::u16string& text, TypographyContext&) { return text; }  // common/space/delRepeatSpace
std::u16string delRepeatN(const std::u16string& text, TypographyContext&) { return text; }  // common/space/delRepeatN
std::u16string squareBracket(const std::u16string& text, TypographyContext&) { return text; }  // common/space/squareBracket
std::u16string insertFinalNewline(const std::u16string& text, TypographyContext&) { return text; }  // common/space/insertFinalNewline
std::u16string delLeadingBlanks(const std::u16string& text, TypographyContext&) { return text; }  // common/space/delLeadingBlanks
std::u16string delBetweenExclamationMarks(const std::u16string& text, TypographyContext&) { return text; }  // common/space/delBetweenExclamationMarks
std::u16string delBeforePunctuation(const std::u16string& text, TypographyContext&) { return text; }  // common/space/delBeforePunctuation
std::u16string delBeforePercent(const std::u16string& text, TypographyContext&) { return text; }  // common/space/delBeforePercent
std::u16string delBeforeDot(const std::u16string& text, TypographyContext&) { return text; }  // common/space/delBeforeDot
std::u16string bracket(const std::u16string& text, TypographyContext&) { return text; }  // common/space/bracket
std::u16string beforeBracket(const std::u16string& text, TypographyContext&) { return text; }  // common/space/beforeBracket
std::u16string afterSemicolon(const std::u16string& text, TypographyContext&) { return text; }  // common/space/afterSemicolon
std::u16string afterExclamationMark(const std::u16string& text, TypographyContext&) { return text; }  // common/space/afterExclamationMark
std::u16string afterQuestionMark(const std::u16string& text, TypographyContext&) { return text; }  // common/space/afterQuestionMark
std::u16string afterComma(const std::u16string& text, TypographyContext&) { return text; }  // common/space/afterComma
std::u16string afterColon(const std::u16string& text, TypographyContext&) { return text; }  // common/space/afterColon
std::u16string replaceNbsp(const std::u16string& text, TypographyContext&) { return text; }  // common/nbsp/replaceNbsp
std::u16string nowrap(const std::u16string& text, TypographyContext&) { return text; }  // common/nbsp/nowrap
std::u16string dpi(const std::u16string& text, TypographyContext&) { return text; }  // common/nbsp/dpi
std::u16string beforeShortLastWord(const std::u16string& text, TypographyContext&) { return text; }  // common/nbsp/beforeShortLastWord
std::u16string beforeShortLastNumber(const std::u16string& text, TypographyContext&) { return text; }  // common/nbsp/beforeShortLastNumber
std::u16string afterShortWordByList(const std::u16string& text, TypographyContext&) { return text; }  // common/nbsp/afterShortWordByList
std::u16string afterShortWord(const std::u16string& text, TypographyContext&) { return text; }  // common/nbsp/afterShortWord
std::u16string afterSectionMark(const std::u16string& text, TypographyContext&) { return text; }  // common/nbsp/afterSectionMark
std::u16string afterParagraphMark(const std::u16string& text, TypographyContext&) { return text; }  // common/nbsp/afterParagraphMark
std::u16string afterNumber(const std::u16string& text, TypographyContext&) { return text; }  // common/nbsp/afterNumber

}  // namespace tekstush::typography
