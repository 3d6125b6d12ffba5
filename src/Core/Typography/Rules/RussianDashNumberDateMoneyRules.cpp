#include "Core/Typography/Rules/RuleHandlers.h"

// Typography rules: Russian dashes, numbers, dates and money.
// Each rule returns the text unchanged until it is written.

namespace tekstush::typography {

std::u16string ruOrdinals(const std::u16string& text, TypographyContext&) { return text; }  // ru/number/ordinals
std::u16string ruNumberComma(const std::u16string& text, TypographyContext&) { return text; }  // ru/number/comma
std::u16string ruDashMain(const std::u16string& text, TypographyContext&) { return text; }  // ru/dash/main
std::u16string ruDashYears(const std::u16string& text, TypographyContext&) { return text; }  // ru/dash/years
std::u16string ruDashWeekday(const std::u16string& text, TypographyContext&) { return text; }  // ru/dash/weekday
std::u16string ruDashKakto(const std::u16string& text, TypographyContext&) { return text; }  // ru/dash/kakto
std::u16string ruDashTo(const std::u16string& text, TypographyContext&) { return text; }  // ru/dash/to
std::u16string ruDashTime(const std::u16string& text, TypographyContext&) { return text; }  // ru/dash/time
std::u16string ruDashTaki(const std::u16string& text, TypographyContext&) { return text; }  // ru/dash/taki
std::u16string ruDashSurname(const std::u16string& text, TypographyContext&) { return text; }  // ru/dash/surname
std::u16string ruDashMonth(const std::u16string& text, TypographyContext&) { return text; }  // ru/dash/month
std::u16string ruDashKoe(const std::u16string& text, TypographyContext&) { return text; }  // ru/dash/koe
std::u16string ruDashKa(const std::u16string& text, TypographyContext&) { return text; }  // ru/dash/ka
std::u16string ruDashIzza(const std::u16string& text, TypographyContext&) { return text; }  // ru/dash/izza
std::u16string ruDashIzpod(const std::u16string& text, TypographyContext&) { return text; }  // ru/dash/izpod
std::u16string ruDashDirectSpeech(const std::u16string& text, TypographyContext&) { return text; }  // ru/dash/directSpeech
std::u16string ruDashDecade(const std::u16string& text, TypographyContext&) { return text; }  // ru/dash/decade
std::u16string ruDashDe(const std::u16string& text, TypographyContext&) { return text; }  // ru/dash/de
std::u16string ruDashDaysMonth(const std::u16string& text, TypographyContext&) { return text; }  // ru/dash/daysMonth
std::u16string ruDashCenturies(const std::u16string& text, TypographyContext&) { return text; }  // ru/dash/centuries
std::u16string ruMoneyRuble(const std::u16string& text, TypographyContext&) { return text; }  // ru/money/ruble
std::u16string ruMoneyCurrency(const std::u16string& text, TypographyContext&) { return text; }  // ru/money/currency
std::u16string ruDateWeekday(const std::u16string& text, TypographyContext&) { return text; }  // ru/date/weekday
std::u16string ruDateFromISO(const std::u16string& text, TypographyContext&) { return text; }  // ru/date/fromISO

}  // namespace tekstush::typography
