/*
 * Checks a compiled ICU pattern in four ways: against the whole text, anywhere in it, as the range
 * of its first match, and anchored at a given offset. A pattern that fails to compile, or a search
 * that runs too long, must answer "no match" instead of raising an error.
 */
#include "Core/Foundation/IcuRegex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace tekstush;

TEST(IcuRegex, WholeAnywhereAndAtAStart) {
    const IcuRegex number(uR"(\d+)");
    EXPECT_TRUE(number.matches(u"123"));
    EXPECT_FALSE(number.matches(u"123a"));
    EXPECT_TRUE(number.find(u"ab 123"));
    EXPECT_EQ(number.firstMatch(u"ab 123 45"), (IcuRegex::Range{3, 3}));
    EXPECT_TRUE(number.lookingAt(u"ab 123", 3));
    EXPECT_FALSE(number.lookingAt(u"ab 123", 2));
    // Offset 3 lies past the end of a two-character text, which must be a plain miss.
    EXPECT_FALSE(number.lookingAt(u"ab", 3));
    // The text before the start stays visible to anchors and word boundaries.
    EXPECT_FALSE(IcuRegex(uR"(^\d)").lookingAt(u"a1", 1));
    EXPECT_FALSE(IcuRegex(uR"(\b\d)").lookingAt(u"a1", 1));
}

TEST(IcuRegex, RejectedPatternNeverMatches) {
    const IcuRegex broken(u"(unclosed");
    EXPECT_FALSE(broken.isValid());
    EXPECT_FALSE(broken.find(u"(unclosed"));
    EXPECT_FALSE(broken.matches(u""));
}

TEST(IcuRegex, RunawayBacktrackingCountsAsNoMatch) {
    const IcuRegex nested(u"(a*)*b");
    const std::u16string text(5000, u'a');
    // The count is static, so other searches may have raised it already; only growth is compared.
    const auto before = IcuRegex::timeouts();
    EXPECT_FALSE(nested.find(text));
    EXPECT_GT(IcuRegex::timeouts(), before);
    EXPECT_TRUE(nested.find(u"aaab"));
}

TEST(IcuRegex, SharedAcrossThreads) {
    const IcuRegex word(uR"(\b[а-я]+\b)");
    std::vector<std::thread> threads;
    std::atomic<int> found{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) found += word.find(u"слово и ещё") ? 1 : 0;
        });
    for (auto& t : threads) t.join();
    // 4 threads times 200 searches, each a hit.
    EXPECT_EQ(found, 800);
}
