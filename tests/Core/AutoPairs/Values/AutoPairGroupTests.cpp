/*
 * Checks the tables that map an opening character to its closer for the chosen groups, and the
 * sample text given for each group.
 */
#include "Core/AutoPairs/Values/AutoPairGroup.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using G = AutoPairGroup;

TEST(AutoPairGroup, Tables) {
    const auto all = AutoPairGroups::table({G::brackets, G::straightQuotes, G::typographicQuotes, G::apostrophes});
    EXPECT_EQ(all, (std::map<char16_t, char16_t>{{u'(', u')'},
                                                 {u'[', u']'},
                                                 {u'{', u'}'},
                                                 {u'"', u'"'},
                                                 {u'«', u'»'},
                                                 {u'„', u'“'},
                                                 {u'“', u'”'},
                                                 {u'‘', u'’'},
                                                 {u'\'', u'\''},
                                                 {u'`', u'`'}}));
    const auto quotes = AutoPairGroups::table({G::typographicQuotes, G::straightQuotes});
    // The same mark closes „ and opens a pair of its own, so the table can only be read from
    // opener to closer.
    EXPECT_EQ(quotes.at(u'“'), u'”');
    EXPECT_EQ(quotes.at(u'„'), u'“');
    EXPECT_EQ(quotes.at(u'"'), u'"');
    EXPECT_TRUE(AutoPairGroups::table({}).empty());
    // A group named twice adds nothing, since the openers are the keys: three brackets, not six.
    EXPECT_EQ(AutoPairGroups::table({G::brackets, G::brackets}).size(), 3u);
}

TEST(AutoPairGroup, Examples) {
    EXPECT_EQ(AutoPairGroups::example(G::brackets), u"() [] {}");
    EXPECT_EQ(AutoPairGroups::example(G::straightQuotes), u"\"\"");
    // The samples have an order of their own: „ comes before “ here, whereas the map sorts “ first
    // by its code.
    EXPECT_EQ(AutoPairGroups::example(G::typographicQuotes), u"«» „“ “” ‘’");
    EXPECT_EQ(AutoPairGroups::example(G::apostrophes), u"'' ``");
}

}  // namespace
}  // namespace tekstush
