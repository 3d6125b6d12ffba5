#pragma once
// Tables of cases for single typography rules: each case runs one rule alone, the way the engine calls it.

#include "Core/Typography/Typography.h"
#include "Core/Typography/TypographyRules.h"

#include <string>
#include <string_view>
#include <vector>

namespace tekstush::testing {

// Texts of the tables write "·" for a no-break space, "‿" for a narrow no-break space, "˙" for a thin
// space and "¦" for the edge of a label; none of them occurs in a case otherwise.
std::u16string marked(std::u16string_view text);
// The other way round, for readable failure messages.
std::string visible(std::u16string_view text);

struct RuleCase {
    std::string_view rule;  // the rule's name
    std::u16string_view input;
    std::u16string_view expected;
    TypographyLocale primary = TypographyLocale::russian;
};
inline constexpr auto en = TypographyLocale::english;

// The rule named by the case applied alone to its input, with the case's primary locale.
std::u16string applyRule(std::string_view rule, std::u16string_view input, TypographyLocale primary);
// Runs every case of the table and reports each mismatch with its rule and input.
void expectRuleCases(const std::vector<RuleCase>& cases);

}  // namespace tekstush::testing
