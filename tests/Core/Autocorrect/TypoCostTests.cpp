#include "Core/Autocorrect/TypoCost.h"

#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Languages.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using testing::en;
using testing::ru;

TEST(TypoCost, Neighbours) {
    EXPECT_TRUE(TypoCost::areNeighbours(u'a', u's', en));
    EXPECT_TRUE(TypoCost::areNeighbours(u'f', u'r', en));  // across rows
    EXPECT_FALSE(TypoCost::areNeighbours(u'a', u'l', en));
    EXPECT_FALSE(TypoCost::areNeighbours(u'a', u'a', en));
    EXPECT_TRUE(TypoCost::areNeighbours(u'в', u'а', ru));
    EXPECT_FALSE(TypoCost::areNeighbours(u'с', u'з', ru));
    EXPECT_FALSE(TypoCost::areNeighbours(u'в', u'а', en));  // not on the English keyboard
    EXPECT_TRUE(TypoCost::soundAlike(u'с', u'з', ru));
    EXPECT_TRUE(TypoCost::soundAlike(u'о', u'а', ru));
    EXPECT_FALSE(TypoCost::soundAlike(u'с', u'м', ru));
}

// Each row: the typed word, the word meant, a further word that takes a dearer slip to be typed so.
TEST(TypoCost, RealSlipsCostLessThanArbitraryEdits) {
    const struct {
        std::u16string_view typed, meant, dearer;
        LayoutLanguage language;
    } cases[] = {
        {u"сдесь", u"здесь", u"смесь", ru},    // sound-alike against an arbitrary letter
        {u"realy", u"really", u"relay", en},   // a letter not doubled against two swapped
        {u"dont", u"don't", u"font", en},      // a missing apostrophe against a neighbouring key
        {u"teh", u"the", u"ten", en},          // swapped against an arbitrary letter
        {u"hrllo", u"hello", u"hallo", en},    // a neighbouring key against an arbitrary one
        {u"helllo", u"hello", u"hellow", en},  // a doubled letter against two edits
        // A vowel after ж, ш, ч, щ written as heard against a neighbouring key elsewhere.
        {u"щюка", u"щука", u"люка", ru},
        {u"жызнь", u"жизнь", u"жазнь", ru},
        {u"пошол", u"пошел", u"пошло", ru},
    };
    for (const auto& c : cases) {
        const double meant = TypoCost::between(c.typed, c.meant, c.language);
        const double dearer = TypoCost::between(c.typed, c.dearer, c.language);
        EXPECT_LT(meant, dearer) << utf8(c.typed) << ": " << utf8(c.meant) << " " << meant << ", " << utf8(c.dearer)
                                 << " " << dearer;
        EXPECT_LT(meant, TypoCost::otherStep) << utf8(c.typed);
    }
    // Only after those letters.
    EXPECT_GT(TypoCost::between(u"люка", u"лука", ru), TypoCost::between(u"щюка", u"щука", ru));
    EXPECT_EQ(TypoCost::between(u"слово", u"слово", ru), 0);
    EXPECT_EQ(TypoCost::between(u"", u"bc", en), 2 * TypoCost::otherStep + TypoCost::firstLetterStep);
    // A slip at the first letter costs more than the same slip further in, unless the letters sound alike.
    EXPECT_EQ(TypoCost::between(u"nember", u"member", en), TypoCost::nearKeyStep + TypoCost::firstLetterStep);
    EXPECT_EQ(TypoCost::between(u"menber", u"member", en), TypoCost::nearKeyStep);
    EXPECT_EQ(TypoCost::between(u"xmember", u"member", en), TypoCost::otherStep + TypoCost::firstLetterStep);
    EXPECT_EQ(TypoCost::between(u"сдесь", u"здесь", ru), TypoCost::soundAlikeStep);
}

}  // namespace
}  // namespace tekstush
