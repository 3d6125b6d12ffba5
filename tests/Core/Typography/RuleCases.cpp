/*
 * Runs one typography rule on its own and compares the result with a table row. Row texts pass
 * through marked before the rule sees them, and both sides pass through visible before the
 * comparison, so a failure prints spaces that can be told apart.
 */
#include "RuleCases.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

namespace tekstush::testing {

namespace {

// Both sides are single code units and no real character is itself a marker, so replacing in place
// keeps the length and never converts twice.
const std::vector<std::pair<char16_t, char16_t>> markers = {
    {u'·', u'\u00A0'}, {u'‿', u'\u202F'}, {u'˙', u'\u2009'}, {u'¦', u'\uF000'}};

}  // namespace

std::u16string marked(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        for (const auto& [marker, real] : markers)
            if (c == marker) c = real;
    return out;
}

std::string visible(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        for (const auto& [marker, real] : markers)
            if (c == real) c = marker;
    return utf8(out);
}

std::u16string applyRule(std::string_view name, std::u16string_view input, TypographyLocale primary) {
    const TypographyRule* rule = TypographyRules::named(name);
    // A misspelt name fails its own row and the rest of the table still runs.
    if (rule == nullptr) {
        ADD_FAILURE() << "no rule " << name;
        return {};
    }
    TypographyContext context;
    // The context must own the text, since the handler receives it by both routes.
    context.text = std::u16string(input);
    context.locales = {primary,
                       primary == TypographyLocale::russian ? TypographyLocale::english : TypographyLocale::russian};
    return rule->handler(context.text, context);
}

void expectRuleCases(const std::vector<RuleCase>& cases) {
    for (const RuleCase& c : cases) {
        const std::u16string output = applyRule(c.rule, marked(c.input), c.primary);
        EXPECT_EQ(visible(output), visible(marked(c.expected)))
            << c.rule << " on \"" << utf8(c.input) << "\" (" << rawValue(c.primary) << ")";
    }
}

}  // namespace tekstush::testing
