#pragma once
// The handlers of the typography rules, one per rule of the table, grouped by the file that holds them.

#include "Core/Typography/Typography.h"

namespace tekstush::typography {

// Rules/SpaceRules.cpp: spaces and no-break spaces.
std::u16string replaceTab(const std::u16string& text, TypographyContext& context);
std::u16string trimLeft(const std::u16string& text, TypographyContext& context);
std::u16string trimRight(const std::u16string& text, TypographyContext& context);
std::u16string delTrailingBlanks(const std::u16string& text, TypographyContext& context);
std::u16string delRepeatSpace(const std::u16string& text, TypographyContext& context);
std::u16string delRepeatN(const std::u16string& text, TypographyContext& context);
std::u16string squareBracket(const std::u16string& text, TypographyContext& context);
std::u16string insertFinalNewline(const std::u16string& text, TypographyContext& context);
std::u16string delLeadingBlanks(const std::u16string& text, TypographyContext& context);
std::u16string delBetweenExclamationMarks(const std::u16string& text, TypographyContext& context);
std::u16string delBeforePunctuation(const std::u16string& text, TypographyContext& context);
std::u16string delBeforePercent(const std::u16string& text, TypographyContext& context);
std::u16string delBeforeDot(const std::u16string& text, TypographyContext& context);
std::u16string bracket(const std::u16string& text, TypographyContext& context);
std::u16string beforeBracket(const std::u16string& text, TypographyContext& context);
std::u16string afterSemicolon(const std::u16string& text, TypographyContext& context);
std::u16string afterExclamationMark(const std::u16string& text, TypographyContext& context);
std::u16string afterQuestionMark(const std::u16string& text, TypographyContext& context);
std::u16string afterComma(const std::u16string& text, TypographyContext& context);
std::u16string afterColon(const std::u16string& text, TypographyContext& context);
std::u16string replaceNbsp(const std::u16string& text, TypographyContext& context);
std::u16string nowrap(const std::u16string& text, TypographyContext& context);
std::u16string dpi(const std::u16string& text, TypographyContext& context);
std::u16string beforeShortLastWord(const std::u16string& text, TypographyContext& context);
std::u16string beforeShortLastNumber(const std::u16string& text, TypographyContext& context);
std::u16string afterShortWordByList(const std::u16string& text, TypographyContext& context);
std::u16string afterShortWord(const std::u16string& text, TypographyContext& context);
std::u16string afterSectionMark(const std::u16string& text, TypographyContext& context);
std::u16string afterParagraphMark(const std::u16string& text, TypographyContext& context);
std::u16string afterNumber(const std::u16string& text, TypographyContext& context);

// Rules/QuoteRule.cpp: quotes.
std::u16string quote(const std::u16string& text, TypographyContext& context);

// Rules/PhoneNumberRule.cpp: phone numbers.
std::u16string ruPhoneNumber(const std::u16string& text, TypographyContext& context);

// Rules/RussianDashNumberDateMoneyRules.cpp: Russian dashes, numbers, dates and money.
std::u16string ruOrdinals(const std::u16string& text, TypographyContext& context);
std::u16string ruNumberComma(const std::u16string& text, TypographyContext& context);
std::u16string ruDashMain(const std::u16string& text, TypographyContext& context);
std::u16string ruDashYears(const std::u16string& text, TypographyContext& context);
std::u16string ruDashWeekday(const std::u16string& text, TypographyContext& context);
std::u16string ruDashKakto(const std::u16string& text, TypographyContext& context);
std::u16string ruDashTo(const std::u16string& text, TypographyContext& context);
std::u16string ruDashTime(const std::u16string& text, TypographyContext& context);
std::u16string ruDashTaki(const std::u16string& text, TypographyContext& context);
std::u16string ruDashSurname(const std::u16string& text, TypographyContext& context);
std::u16string ruDashMonth(const std::u16string& text, TypographyContext& context);
std::u16string ruDashKoe(const std::u16string& text, TypographyContext& context);
std::u16string ruDashKa(const std::u16string& text, TypographyContext& context);
std::u16string ruDashIzza(const std::u16string& text, TypographyContext& context);
std::u16string ruDashIzpod(const std::u16string& text, TypographyContext& context);
std::u16string ruDashDirectSpeech(const std::u16string& text, TypographyContext& context);
std::u16string ruDashDecade(const std::u16string& text, TypographyContext& context);
std::u16string ruDashDe(const std::u16string& text, TypographyContext& context);
std::u16string ruDashDaysMonth(const std::u16string& text, TypographyContext& context);
std::u16string ruDashCenturies(const std::u16string& text, TypographyContext& context);
std::u16string ruMoneyRuble(const std::u16string& text, TypographyContext& context);
std::u16string ruMoneyCurrency(const std::u16string& text, TypographyContext& context);
std::u16string ruDateWeekday(const std::u16string& text, TypographyContext& context);
std::u16string ruDateFromISO(const std::u16string& text, TypographyContext& context);

// Rules/RussianRules.cpp: Russian no-break spaces, punctuation, spaces, symbols, other and typos.
std::u16string ruNN(const std::u16string& text, TypographyContext& context);
std::u16string ruSpaceYear(const std::u16string& text, TypographyContext& context);
std::u16string ruAfterHellip(const std::u16string& text, TypographyContext& context);
std::u16string ruHellipQuestion(const std::u16string& text, TypographyContext& context);
std::u16string ruExclamation(const std::u16string& text, TypographyContext& context);
std::u16string ruAno(const std::u16string& text, TypographyContext& context);
std::u16string ruExclamationQuestion(const std::u16string& text, TypographyContext& context);
std::u16string ruNbspYear(const std::u16string& text, TypographyContext& context);
std::u16string ruNbspSee(const std::u16string& text, TypographyContext& context);
std::u16string ruNbspRubleKopek(const std::u16string& text, TypographyContext& context);
std::u16string ruNbspPS(const std::u16string& text, TypographyContext& context);
std::u16string ruNbspPage(const std::u16string& text, TypographyContext& context);
std::u16string ruNbspOOO(const std::u16string& text, TypographyContext& context);
std::u16string ruNbspMln(const std::u16string& text, TypographyContext& context);
std::u16string ruNbspInitials(const std::u16string& text, TypographyContext& context);
std::u16string ruNbspDayMonth(const std::u16string& text, TypographyContext& context);
std::u16string ruNbspCenturies(const std::u16string& text, TypographyContext& context);
std::u16string ruNbspAfterNumberSign(const std::u16string& text, TypographyContext& context);
std::u16string ruNbspAddr(const std::u16string& text, TypographyContext& context);
std::u16string ruNbspAbbr(const std::u16string& text, TypographyContext& context);
std::u16string ruNbspYears(const std::u16string& text, TypographyContext& context);
std::u16string ruNbspM(const std::u16string& text, TypographyContext& context);
std::u16string ruNbspBeforeParticle(const std::u16string& text, TypographyContext& context);
std::u16string ruAccent(const std::u16string& text, TypographyContext& context);
std::u16string ruSwitchingKeyboardLayout(const std::u16string& text, TypographyContext& context);

// Rules/CommonRules.cpp: common punctuation, numbers and symbols.
std::u16string delBOM(const std::u16string& text, TypographyContext& context);
std::u16string copy(const std::u16string& text, TypographyContext& context);
std::u16string cf(const std::u16string& text, TypographyContext& context);
std::u16string arrow(const std::u16string& text, TypographyContext& context);
std::u16string times(const std::u16string& text, TypographyContext& context);
std::u16string mathSigns(const std::u16string& text, TypographyContext& context);
std::u16string fraction(const std::u16string& text, TypographyContext& context);
std::u16string enDashMain(const std::u16string& text, TypographyContext& context);
std::u16string hellip(const std::u16string& text, TypographyContext& context);
std::u16string delDoublePunctuation(const std::u16string& text, TypographyContext& context);
std::u16string apostrophe(const std::u16string& text, TypographyContext& context);
std::u16string quoteLink(const std::u16string& text, TypographyContext& context);
std::u16string digitGrouping(const std::u16string& text, TypographyContext& context);
std::u16string repeatWord(const std::u16string& text, TypographyContext& context);

}  // namespace tekstush::typography
