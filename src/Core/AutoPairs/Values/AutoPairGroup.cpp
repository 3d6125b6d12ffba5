/*
 * Holds the fixed pairs of each group and builds from them the sample text for the settings and
 * the opener-to-closer map that decides on typed characters.
 */
#include "Core/AutoPairs/Values/AutoPairGroup.h"

namespace tekstush::AutoPairGroups {

const std::vector<Pair>& pairs(AutoPairGroup group) {
    static const std::vector<Pair> brackets{{u'(', u')'}, {u'[', u']'}, {u'{', u'}'}};
    static const std::vector<Pair> straightQuotes{{u'"', u'"'}};
    // The character “ closes „ and also opens a pair of its own: with „ pending innermost it is
    // stepped over, otherwise it can open “”.
    static const std::vector<Pair> typographicQuotes{{u'«', u'»'}, {u'„', u'“'}, {u'“', u'”'}, {u'‘', u'’'}};
    static const std::vector<Pair> apostrophes{{u'\'', u'\''}, {u'`', u'`'}};
    switch (group) {
        case AutoPairGroup::brackets:
            return brackets;
        case AutoPairGroup::straightQuotes:
            return straightQuotes;
        case AutoPairGroup::typographicQuotes:
            return typographicQuotes;
        case AutoPairGroup::apostrophes:
            return apostrophes;
    }
    // Reached only by a value outside the enumeration, which then counts as brackets.
    return brackets;
}

std::u16string example(AutoPairGroup group) {
    std::u16string out;
    for (const auto& pair : pairs(group)) {
        if (!out.empty()) out += u' ';
        out += pair.open;
        out += pair.close;
    }
    return out;
}

std::map<char16_t, char16_t> table(const std::vector<AutoPairGroup>& groups) {
    std::map<char16_t, char16_t> openers;
    for (AutoPairGroup group : groups)
        for (const auto& pair : pairs(group)) openers.emplace(pair.open, pair.close);
    return openers;
}

}  // namespace tekstush::AutoPairGroups
