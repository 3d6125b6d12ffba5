/*
 * Feeds key sequences to a TypingTracker and checks what it remembers: the word being typed, the
 * finished words kept as context, and the flag for a word too long to follow. Keys enter through
 * type(), a space or line break closes the word and may return it with its context, and
 * backspace() steps back. Many tests compare the tracker with a fresh TypingTracker{}, which
 * checks for a full reset in one go.
 */
#include "Core/Typing/TypingTracker.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

// Both flags stay false, so keys built here differ by code alone.
TypedKey key(std::uint16_t code) {
    return {code, false, false};
}

TypingTracker::Keys keys(std::initializer_list<std::uint16_t> codes) {
    TypingTracker::Keys out;
    for (auto c : codes) out.push_back(key(c));
    return out;
}

void typeWord(TypingTracker& tracker, const TypingTracker::Keys& word) {
    for (const TypedKey& k : word) tracker.type(k);
}

TEST(TypingTracker, LongWordsBecomeUntrackedUntilTheNextBoundary) {
    TypingTracker tracker;
    TypingTracker::Keys longest(48, key(0));
    typeWord(tracker, longest);
    auto result = tracker.space();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->word, longest);

    // A finished word goes in first, so that the check for empty finishedWords below shows the
    // 49th key forgetting the context as well.
    typeWord(tracker, keys({1}));
    tracker.space();
    typeWord(tracker, longest);
    tracker.type(key(2));  // the 49th key
    EXPECT_TRUE(tracker.isWordUntracked);
    EXPECT_TRUE(tracker.word.empty());
    EXPECT_TRUE(tracker.finishedWords.empty());
    tracker.type(key(3));
    EXPECT_TRUE(tracker.word.empty());
    // This space has no word to report, yet it clears the flag, which is why {4, 5} is tracked
    // again.
    EXPECT_FALSE(tracker.space());
    EXPECT_FALSE(tracker.isWordUntracked);
    typeWord(tracker, keys({4, 5}));
    result = tracker.space();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->word, keys({4, 5}));
}

TEST(TypingTracker, BackspaceWhileUntrackedStartsAfresh) {
    TypingTracker tracker;
    typeWord(tracker, TypingTracker::Keys(49, key(0)));
    tracker.backspace();
    EXPECT_EQ(tracker, TypingTracker{});
    typeWord(tracker, keys({7}));
    EXPECT_EQ(tracker.word, keys({7}));
}

TEST(TypingTracker, KeepsTheLastTwoFinishedWords) {
    TypingTracker tracker;
    typeWord(tracker, keys({0}));
    tracker.space();
    typeWord(tracker, keys({1}));
    tracker.space();
    typeWord(tracker, keys({2}));
    const auto result = tracker.space();
    ASSERT_TRUE(result);
    // The result runs from the newest word back, while finishedWords runs from the oldest: {0} is
    // still reported here but has already dropped out of the two kept.
    EXPECT_EQ(*result, (TypingTracker::SpaceResult{keys({2}), keys({1}), keys({0})}));
    EXPECT_EQ(tracker.finishedWords, (std::vector<TypingTracker::Keys>{keys({1}), keys({2})}));
}

TEST(TypingTracker, BackspaceAfterSpaceReopensTheWord) {
    TypingTracker tracker;
    typeWord(tracker, keys({0, 1}));
    tracker.space();
    tracker.backspace();
    EXPECT_EQ(tracker.word, keys({0, 1}));
    EXPECT_TRUE(tracker.finishedWords.empty());
    tracker.backspace();
    EXPECT_EQ(tracker.word, keys({0}));
    tracker.backspace();
    tracker.backspace();  // nothing left: nothing happens
    EXPECT_EQ(tracker, TypingTracker{});
}

TEST(TypingTracker, DoubleSpaceForgetsThePreviousWords) {
    TypingTracker tracker;
    typeWord(tracker, keys({0}));
    tracker.space();
    // The second space finishes no word and drops {0}, so {1} later has no previous word.
    EXPECT_FALSE(tracker.space());
    EXPECT_TRUE(tracker.finishedWords.empty());
    typeWord(tracker, keys({1}));
    EXPECT_EQ(tracker.space()->previous, std::nullopt);
}

TEST(TypingTracker, LineBreakEndsTheWordAndForgetsTheContext) {
    TypingTracker tracker;
    typeWord(tracker, keys({0}));
    tracker.space();
    typeWord(tracker, keys({1}));
    const auto result = tracker.lineBreak();
    ASSERT_TRUE(result);
    // The result still carries {0} as context; the tracker is cleared all the same.
    EXPECT_EQ(*result, (TypingTracker::SpaceResult{keys({1}), keys({0}), std::nullopt}));
    EXPECT_EQ(tracker, TypingTracker{});
    EXPECT_FALSE(tracker.lineBreak());
}

TEST(TypingTracker, ReplaceLastFinishedWord) {
    TypingTracker tracker;
    typeWord(tracker, keys({0}));
    tracker.space();
    tracker.replaceLastFinishedWord(keys({5, 6}));
    EXPECT_EQ(tracker.finishedWords, (std::vector<TypingTracker::Keys>{keys({5, 6})}));
    tracker.replaceLastFinishedWord({});  // empty keys reset
    EXPECT_EQ(tracker, TypingTracker{});

    typeWord(tracker, keys({0}));
    tracker.space();
    typeWord(tracker, keys({1}));  // a new word in progress
    // With {1} in progress the replacement is not applied: both words are forgotten.
    tracker.replaceLastFinishedWord(keys({5}));
    EXPECT_EQ(tracker, TypingTracker{});
}

TEST(TypingTracker, TextKeys) {
    // Text keys do not form one range: 50 is accepted between 49 and 51, which are not.
    const std::pair<std::uint16_t, bool> cases[] = {
        {0, true},   {36, false}, {48, false}, {49, false}, {50, true},  {51, false}, {65, true},   {71, false},
        {76, false}, {82, true},  {90, false}, {95, true},  {96, false}, {53, false}, {123, false},
    };
    for (const auto& [code, expected] : cases) EXPECT_EQ(TypingTracker::isTextKey(code), expected) << code;
}

}  // namespace
}  // namespace tekstush
