/*
 * Checks the rules that lead from a British spelling to the American one and back. A word may
 * yield several variants, so the tests look for the expected one in the list and don't compare the
 * whole list.
 */
#include "Core/Autocorrect/EnglishSpellings.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tekstush {
namespace {

TEST(EnglishSpellings, EachSpellingLeadsToTheOther) {
    const struct {
        std::u16string_view one, other;
    } pairs[] = {
        {u"colour", u"color"},       {u"favourite", u"favorite"},      {u"behaviours", u"behaviors"},
        {u"organise", u"organize"},  {u"realisation", u"realization"}, {u"analysed", u"analyzed"},
        {u"centre", u"center"},      {u"fibres", u"fibers"},           {u"catalogue", u"catalog"},
        {u"defence", u"defense"},    {u"travelled", u"traveled"},      {u"cancelling", u"canceling"},
        {u"judgement", u"judgment"}, {u"programme", u"program"},
    };
    for (const auto& p : pairs) {
        // Both directions are tried because a rule that works one way does not imply its reverse.
        const auto there = EnglishSpellings::variants(p.one), back = EnglishSpellings::variants(p.other);
        EXPECT_NE(std::find(there.begin(), there.end(), p.other), there.end()) << utf8(p.one);
        EXPECT_NE(std::find(back.begin(), back.end(), p.one), back.end()) << utf8(p.other);
    }
    // One way only: e stands in too many words to be tried as ae.
    const auto paediatric = EnglishSpellings::variants(u"paediatric");
    EXPECT_NE(std::find(paediatric.begin(), paediatric.end(), u"pediatric"), paediatric.end());
    EXPECT_TRUE(EnglishSpellings::variants(u"pediatric").empty());
}

TEST(EnglishSpellings, WordsWithoutASecondSpelling) {
    // These resemble the patterns without having a second spelling: hour, four and your contain
    // "our", raise ends in "ise", failed ends in "led". An empty word must also give an empty
    // list.
    for (std::u16string_view word : {u"hour", u"four", u"your", u"for", u"raise", u"failed", u"the", u"", u"more"})
        EXPECT_TRUE(EnglishSpellings::variants(word).empty()) << utf8(word);
}

}  // namespace
}  // namespace tekstush
