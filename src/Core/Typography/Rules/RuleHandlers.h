/*
 * Declares the rule handlers under one common signature, so that they can be called alike. A
 * handler takes over the text by rvalue reference and returns the resulting text, which makes a
 * chain possible where each result is moved into the next call. The context comes by non-const
 * reference and carries what a rule needs beyond the text: quote, for one, reads the locale and
 * the tags behind labels from it, so it has to run while those labels still stand in the text.
 */
#pragma once
// The handlers of the typography rules, one per rule of the table, grouped by the file that holds them.

#include "Core/Typography/Typography.h"

namespace tekstush::typography {

// Rules/SpaceRules.cpp: spaces and no-break spaces.
std::u16string replaceTab(std::u16string&& text, TypographyContext& context);
// A named string does not bind to the parameter, so the caller has to write std::move or pass a
// copy. After the call only the returned string should be relied on, as the argument may have been
// emptied.
std::u16string trimLeft(std::u16string&& text, TypographyContext& context);
std::u16string trimRight(std::u16string&& text, TypographyContext& context);
std::u16string delTrailingBlanks(std::u16string&& text, TypographyContext& context);
std::u16string delRepeatSpace(std::u16string&& text, TypographyContext& context);
std::u16string delRepeatN(std::u16string&& text, TypographyContext& context);
std::u16string squareBracket(std::u16string&& text, TypographyContext& context);
std::u16string insertFinalNewline(std::u16string&& text, TypographyContext& context);
std::u16string delLeadingBlanks(std::u16string&& text, TypographyContext& context);
std::u16string delBetweenExclamationMarks(std::u16string&& text, TypographyContext& context);
std::u16string delBeforePunctuation(std::u16string&& text, TypographyContext& context);
std::u16string delBeforePercent(std::u16string&& text, TypographyContext& context);
std::u16string delBeforeDot(std::u16string&& text, TypographyContext& context);
std::u16string bracket(std::u16string&& text, TypographyContext& context);
std::u16string beforeBracket(std::u16string&& text, TypographyContext& context);
std::u16string afterSemicolon(std::u16string&& text, TypographyContext& context);
std::u16string afterExclamationMark(std::u16string&& text, TypographyContext& context);
std::u16string afterQuestionMark(std::u16string&& text, TypographyContext& context);
std::u16string afterComma(std::u16string&& text, TypographyContext& context);
std::u16string afterColon(std::u16string&& text, TypographyContext& context);
std::u16string replaceNbsp(std::u16string&& text, TypographyContext& context);
std::u16string nowrap(std::u16string&& text, TypographyContext& context);
std::u16string dpi(std::u16string&& text, TypographyContext& context);
std::u16string beforeShortLastWord(std::u16string&& text, TypographyContext& context);
std::u16string beforeShortLastNumber(std::u16string&& text, TypographyContext& context);
std::u16string afterShortWordByList(std::u16string&& text, TypographyContext& context);
std::u16string afterShortWord(std::u16string&& text, TypographyContext& context);
std::u16string afterSectionMark(std::u16string&& text, TypographyContext& context);
std::u16string afterParagraphMark(std::u16string&& text, TypographyContext& context);
std::u16string afterNumber(std::u16string&& text, TypographyContext& context);

// Rules/QuoteRule.cpp: quotes.
std::u16string quote(std::u16string&& text, TypographyContext& context);

// Rules/PhoneNumberRule.cpp: phone numbers.
std::u16string ruPhoneNumber(std::u16string&& text, TypographyContext& context);

// Rules/RussianDashNumberDateMoneyRules.cpp: Russian dashes, numbers, dates and money.
std::u16string ruOrdinals(std::u16string&& text, TypographyContext& context);
// A definition has to repeat this parameter list exactly. One that takes the text by value or by
// const reference would be a separate overload, and calls to the declared function would fail to
// link.
std::u16string ruNumberComma(std::u16string&& text, TypographyContext& context);
std::u16string ruDashMain(std::u16string&& text, TypographyContext& context);
std::u16string ruDashYears(std::u16string&& text, TypographyContext& context);
std::u16string ruDashWeekday(std::u16string&& text, TypographyContext& context);
std::u16string ruDashKakto(std::u16string&& text, TypographyContext& context);
std::u16string ruDashTo(std::u16string&& text, TypographyContext& context);
std::u16string ruDashTime(std::u16string&& text, TypographyContext& context);
std::u16string ruDashTaki(std::u16string&& text, TypographyContext& context);
std::u16string ruDashSurname(std::u16string&& text, TypographyContext& context);
std::u16string ruDashMonth(std::u16string&& text, TypographyContext& context);
std::u16string ruDashKoe(std::u16string&& text, TypographyContext& context);
std::u16string ruDashKa(std::u16string&& text, TypographyContext& context);
std::u16string ruDashIzza(std::u16string&& text, TypographyContext& context);
std::u16string ruDashIzpod(std::u16string&& text, TypographyContext& context);
std::u16string ruDashDirectSpeech(std::u16string&& text, TypographyContext& context);
std::u16string ruDashDecade(std::u16string&& text, TypographyContext& context);
std::u16string ruDashDe(std::u16string&& text, TypographyContext& context);
std::u16string ruDashDaysMonth(std::u16string&& text, TypographyContext& context);
std::u16string ruDashCenturies(std::u16string&& text, TypographyContext& context);
std::u16string ruMoneyRuble(std::u16string&& text, TypographyContext& context);
std::u16string ruMoneyCurrency(std::u16string&& text, TypographyContext& context);
std::u16string ruDateWeekday(std::u16string&& text, TypographyContext& context);
std::u16string ruDateFromISO(std::u16string&& text, TypographyContext& context);

// Rules/RussianRules.cpp: Russian no-break spaces, punctuation, spaces, symbols, other and typos.
std::u16string ruNN(std::u16string&& text, TypographyContext& context);
std::u16string ruSpaceYear(std::u16string&& text, TypographyContext& context);
std::u16string ruAfterHellip(std::u16string&& text, TypographyContext& context);
std::u16string ruHellipQuestion(std::u16string&& text, TypographyContext& context);
std::u16string ruExclamation(std::u16string&& text, TypographyContext& context);
std::u16string ruAno(std::u16string&& text, TypographyContext& context);
std::u16string ruExclamationQuestion(std::u16string&& text, TypographyContext& context);
std::u16string ruNbspYear(std::u16string&& text, TypographyContext& context);
std::u16string ruNbspSee(std::u16string&& text, TypographyContext& context);
std::u16string ruNbspRubleKopek(std::u16string&& text, TypographyContext& context);
std::u16string ruNbspPS(std::u16string&& text, TypographyContext& context);
std::u16string ruNbspPage(std::u16string&& text, TypographyContext& context);
std::u16string ruNbspOOO(std::u16string&& text, TypographyContext& context);
std::u16string ruNbspMln(std::u16string&& text, TypographyContext& context);
std::u16string ruNbspInitials(std::u16string&& text, TypographyContext& context);
std::u16string ruNbspDayMonth(std::u16string&& text, TypographyContext& context);
std::u16string ruNbspCenturies(std::u16string&& text, TypographyContext& context);
std::u16string ruNbspAfterNumberSign(std::u16string&& text, TypographyContext& context);
std::u16string ruNbspAddr(std::u16string&& text, TypographyContext& context);
std::u16string ruNbspAbbr(std::u16string&& text, TypographyContext& context);
std::u16string ruNbspYears(std::u16string&& text, TypographyContext& context);
std::u16string ruNbspM(std::u16string&& text, TypographyContext& context);
std::u16string ruNbspBeforeParticle(std::u16string&& text, TypographyContext& context);
std::u16string ruAccent(std::u16string&& text, TypographyContext& context);
std::u16string ruSwitchingKeyboardLayout(std::u16string&& text, TypographyContext& context);

// Rules/CommonRules.cpp: common punctuation, numbers and symbols.
std::u16string delBOM(std::u16string&& text, TypographyContext& context);
// Short names such as this one also exist in the standard library, and the namespace keeps them
// apart; the definitions therefore belong inside tekstush::typography.
std::u16string copy(std::u16string&& text, TypographyContext& context);
std::u16string cf(std::u16string&& text, TypographyContext& context);
std::u16string arrow(std::u16string&& text, TypographyContext& context);
std::u16string times(std::u16string&& text, TypographyContext& context);
std::u16string mathSigns(std::u16string&& text, TypographyContext& context);
std::u16string fraction(std::u16string&& text, TypographyContext& context);
std::u16string enDashMain(std::u16string&& text, TypographyContext& context);
std::u16string hellip(std::u16string&& text, TypographyContext& context);
std::u16string delDoublePunctuation(std::u16string&& text, TypographyContext& context);
std::u16string apostrophe(std::u16string&& text, TypographyContext& context);
std::u16string quoteLink(std::u16string&& text, TypographyContext& context);
std::u16string digitGrouping(std::u16string&& text, TypographyContext& context);
std::u16string repeatWord(std::u16string&& text, TypographyContext& context);

}  // namespace tekstush::typography
