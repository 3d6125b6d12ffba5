#include "Core/Autocorrect/SpellingIndex.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tekstush {
namespace {

std::vector<std::u16string> words(const std::vector<SpellingIndex::Candidate>& candidates) {
    std::vector<std::u16string> out;
    for (const auto& c : candidates) out.push_back(c.word);
    std::sort(out.begin(), out.end());
    return out;
}

const SpellingIndex& index() {
    static const std::vector<SpellingIndex::Entry> entries{
        {u"здесь", 90},     {u"смесь", 20},   {u"really", 95},    {u"relay", 30},    {u"don't", 100},
        {u"font", 40},      {u"Ёлка", 10},    {u"ёлка", 30},  // the lower-case form wins over the name
        {u"Paris", 50},                                       // only as a name
        {u"paris", 5},                                        // a rarer lower-case form of the same word still wins
        {u"abcdefghij", 1}, {u"cdefghij", 1}, {u"abcdefgxyz", 1}, {u"two words", 1},  // not a word: never indexed
        {u"", 1},
    };
    static const SpellingIndex built = SpellingIndex::build(entries);
    return built;
}

TEST(SpellingIndex, FindsEveryWordWithinTheDistance) {
    const struct {
        std::u16string_view typed;
        int distance;
        std::vector<std::u16string> expected;
    } cases[] = {
        {u"сдесь", 0, {}},
        {u"сдесь", 1, {u"здесь", u"смесь"}},
        {u"здеь", 1, {u"здесь"}},
        {u"realy", 1, {u"really", u"relay"}},
        {u"dont", 1, {u"don't", u"font"}},
        {u"DONT", 1, {u"don't", u"font"}},                 // compared folded
        {u"елка", 0, {u"ёлка"}},                           // ё folds to е
        {u"abcdefghij", 2, {u"abcdefghij", u"cdefghij"}},  // two letters dropped before the prefix's end
        {u"cdefghij", 2, {u"abcdefghij", u"cdefghij"}},
        {u"abcdefgh", 2, {u"abcdefghij"}},  // differences past the indexed prefix
        {u"abcdefgxy", 1, {u"abcdefgxyz"}},
        {u"zzzz", 2, {}},
        {u"", 2, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(words(index().candidates(c.typed, c.distance)), c.expected)
            << utf8(c.typed) << " within " << c.distance;
}

// Words of one beginning share their alignment rows; every one of them must still be judged on its own.
TEST(SpellingIndex, WordsOfOneBeginningAreEachFound) {
    const std::vector<std::u16string> all{u"работа",  u"работал",  u"работала", u"работать",  u"работник",
                                          u"работы",  u"рабочий",  u"рабство",  u"рабы",      u"раб",
                                          u"работай", u"работами", u"работах",  u"раболепие", u"работёнка",
                                          u"абота",   u"работаю",  u"рбота",    u"робота",    u"разбота"};
    std::vector<SpellingIndex::Entry> entries;
    for (const auto& w : all) entries.push_back({w, 1});
    const SpellingIndex built = SpellingIndex::build(entries);
    for (std::u16string_view typed : {u"работв", u"раюота", u"рабтоа", u"аборта", u"работаьб", u"рба", u"работатб"}) {
        for (int distance = 0; distance <= SpellingIndex::maximumDistance; ++distance) {
            std::vector<std::u16string> expected;
            for (const auto& w : all)
                if (SpellingIndex::boundedDistance(SpellingIndex::folded(typed), SpellingIndex::folded(w), distance) <=
                    distance)
                    expected.push_back(w);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(words(built.candidates(typed, distance)), expected) << utf8(typed) << " within " << distance;
        }
    }
}

TEST(SpellingIndex, KeepsTheBestKnownWrittenFormAndItsFrequency) {
    const auto found = index().candidates(u"елка", 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].word, u"ёлка");
    EXPECT_EQ(found[0].frequency, 30);
    EXPECT_EQ(found[0].distance, 0);
    EXPECT_EQ(words(index().candidates(u"pariss", 1)), std::vector<std::u16string>{u"paris"});
    ASSERT_NE(index().frequency(u"PARIS"), nullptr);
    EXPECT_EQ(*index().frequency(u"PARIS"), 50);
    EXPECT_EQ(index().frequency(u"two words"), nullptr);
    EXPECT_EQ(index().size(), 11u);
    EXPECT_GT(index().memoryBytes(), 0u);
    EXPECT_TRUE(SpellingIndex().candidates(u"здесь", 2).empty());
}

TEST(SpellingIndex, BoundedDistance) {
    const struct {
        std::u16string_view a, b;
        int limit, expected;
    } cases[] = {
        {u"realy", u"really", 2, 1}, {u"teh", u"the", 2, 1},   {u"abcd", u"badc", 2, 2},
        {u"кот", u"кто", 1, 1},      {u"abc", u"xyz", 2, 3},   {u"abc", u"abcdef", 2, 3},
        {u"", u"ab", 2, 2},          {u"same", u"same", 0, 0}, {u"abcdefgh", u"hgfedcba", 2, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpellingIndex::boundedDistance(c.a, c.b, c.limit), c.expected) << utf8(c.a) << " " << utf8(c.b);
    EXPECT_EQ(SpellingIndex::folded(u"ЁлКа Don'T"), u"елка don't");
}

}  // namespace
}  // namespace tekstush
