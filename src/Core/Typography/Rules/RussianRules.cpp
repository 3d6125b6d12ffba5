#include "Core/Typography/Rules/RuleHandlers.h"

// Typography rules: Russian no-break spaces, punctuation, spaces, symbols, other and typos.
// Each rule returns the text unchanged until it is written.

namespace tekstush::typography {

std::u16string ruNN(const std::u16string& text, TypographyContext&) { return text; }  // ru/symbols/NN
std::u16string ruSpaceYear(const std::u16string& text, TypographyContext&) { return text; }  // ru/space/year
std::u16string ruAfterHellip(const std::u16string& text, TypographyContext&) { return text; }  // ru/space/afterHellip
std::u16string ruHellipQuestion(const std::u16string& text, TypographyContext&) { return text; }  // ru/punctuation/hellipQuestion
std::u16string ruExclamation(const std::u16string& text, TypographyContext&) { return text; }  // ru/punctuation/exclamation
std::u16string ruAno(const std::u16string& text, TypographyContext&) { return text; }  // ru/punctuation/ano
std::u16string ruExclamationQuestion(const std::u16string& text, TypographyContext&) { return text; }  // ru/punctuation/exclamationQuestion
std::u16string ruNbspYear(const std::u16string& text, TypographyContext&) { return text; }  // ru/nbsp/year
std::u16string ruNbspSee(const std::u16string& text, TypographyContext&) { return text; }  // ru/nbsp/see
std::u16string ruNbspRubleKopek(const std::u16string& text, TypographyContext&) { return text; }  // ru/nbsp/rubleKopek
std::u16string ruNbspPS(const std::u16string& text, TypographyContext&) { return text; }  // ru/nbsp/ps
std::u16string ruNbspPage(const std::u16string& text, TypographyContext&) { return text; }  // ru/nbsp/page
std::u16string ruNbspOOO(const std::u16string& text, TypographyContext&) { return text; }  // ru/nbsp/ooo
std::u16string ruNbspMln(const std::u16string& text, TypographyContext&) { return text; }  // ru/nbsp/mln
std::u16string ruNbspInitials(const std::u16string& text, TypographyContext&) { return text; }  // ru/nbsp/initials
std::u16string ruNbspDayMonth(const std::u16string& text, TypographyContext&) { return text; }  // ru/nbsp/dayMonth
std::u16string ruNbspCenturies(const std::u16string& text, TypographyContext&) { return text; }  // ru/nbsp/centuries
std::u16string ruNbspAfterNumberSign(const std::u16string& text, TypographyContext&) { return text; }  // ru/nbsp/afterNumberSign
std::u16string ruNbspAddr(const std::u16string& text, TypographyContext&) { return text; }  // ru/nbsp/addr
std::u16string ruNbspAbbr(const std::u16string& text, TypographyContext&) { return text; }  // ru/nbsp/abbr
std::u16string ruNbspYears(const std::u16string& text, TypographyContext&) { return text; }  // ru/nbsp/years
std::u16string ruNbspM(const std::u16string& text, TypographyContext&) { return text; }  // ru/nbsp/m
std::u16string ruNbspBeforeParticle(const std::u16string& text, TypographyContext&) { return text; }  // ru/nbsp/beforeParticle
std::u16string ruAccent(const std::u16string& text, TypographyContext&) { return text; }  // ru/other/accent
std::u16string ruSwitchingKeyboardLayout(const std::u16string& text, TypographyContext&) { return text; }  // ru/typo/switchingKeyboardLayout

}  // namespace tekstush::typography
