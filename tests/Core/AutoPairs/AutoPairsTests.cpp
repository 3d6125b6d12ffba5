/*
 * Checks how a record of recent typing decides what a key does: insert a pair, step over a closer,
 * open a code fence or nothing special. `action` only answers; the caller then reports the outcome
 * through `didType`, `didDelete` or `didRetype` and edits `pairs` itself, which the tests do by
 * hand. Each pair counts the characters between its opener and the caret in `inside`, and the
 * edits keep that count, the previous character and the run of backticks up to date.
 */
#include "Core/AutoPairs/AutoPairs.h"
#include "Core/AutoPairs/Values/AutoPairGroup.h"

#include <gtest/gtest.h>

using namespace tekstush;

namespace {

using N = CaretNeighbor;
const auto all = AutoPairGroups::table({AutoPairGroup::brackets, AutoPairGroup::straightQuotes,
                                        AutoPairGroup::typographicQuotes, AutoPairGroup::apostrophes});

CaretNeighbors around(N previous, N next) {
    return {std::move(previous), std::move(next), false};
}

// Feeds the text in one UTF-16 unit at a time, as separate key presses. A character outside the
// basic plane would arrive as two halves, so the texts here keep to single units.
AutoPairs typed(std::u16string_view text) {
    AutoPairs record;
    for (char16_t c : text) record.didType(std::u16string(1, c));
    return record;
}

TEST(AutoPairsAction, DecidesByTheCharactersAroundTheCaret) {
    struct Case {
        const char* name;
        AutoPairs record;
        std::u16string character;
        std::optional<CaretNeighbors> neighbors;
        std::optional<AutoPairAction> expected;
    };
    const auto quote = AutoPairAction::pair(u"\"", u"\"");
    const auto bracket = AutoPairAction::pair(u"(", u")");
    // A quote depends on both sides: after a letter or an unreadable character it stays single. A
    // bracket may follow a letter, but not stand before a digit. With no neighbours read, the
    // record's last typed character stands in for the one before the caret, so "a " pairs a quote
    // and "a" does not.
    const Case cases[] = {
        {"quote after a word", typed(u"слово"), u"\"", around(N::of(u"о"), N::edge()), std::nullopt},
        {"quote after a space at the end", {}, u"\"", around(N::of(u" "), N::edge()), quote},
        {"quote right after an opening bracket", {}, u"\"", around(N::of(u"("), N::edge()), quote},
        {"quote before a full stop", {}, u"\"", around(N::of(u" "), N::of(u".")), quote},
        {"quote before a letter", {}, u"\"", around(N::of(u" "), N::of(u"а")), std::nullopt},
        {"quote at the start of the text", {}, u"\"", around(N::edge(), N::edge()), quote},
        {"quote after an unreadable character", {}, u"\"", around(N::unknown(), N::edge()), std::nullopt},
        {"quote without neighbours after a typed space", typed(u"a "), u"\"", std::nullopt, quote},
        {"quote without neighbours after a typed letter", typed(u"a"), u"\"", std::nullopt, std::nullopt},
        {"quote after half a surrogate pair", {}, u"\"", around(N::of(u"\uFFFD"), N::edge()), std::nullopt},
        {"bracket before a digit", {}, u"(", around(N::of(u" "), N::of(u"1")), std::nullopt},
        {"bracket before a space", {}, u"(", around(N::of(u"a"), N::of(u" ")), bracket},
        {"bracket after a letter at the end", typed(u"a"), u"(", around(N::of(u"a"), N::edge()), bracket},
        {"bracket over a selection", {}, u"(", CaretNeighbors{N::unknown(), N::unknown(), true}, std::nullopt},
        {"guillemet", {}, u"«", around(N::of(u" "), N::edge()), AutoPairAction::pair(u"«", u"»")},
        {"not an opener", {}, u"a", around(N::of(u" "), N::edge()), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.record.action(c.character, all, c.neighbors, false), c.expected) << c.name;
}

TEST(AutoPairsAction, OvertypesThePendingCloserEvenOverASelection) {
    AutoPairs record;
    record.didType(u"(");
    // The pair is added after its opener is reported: `didType` lengthens the pairs already in the
    // record, so the other order would leave `inside` at 1 with the caret right behind the opener.
    record.pairs.push_back({u"(", u")", 0});
    EXPECT_EQ(record.action(u")", all, CaretNeighbors{N::unknown(), N::unknown(), true}, false),
              AutoPairAction::overtype());
}

TEST(AutoPairsAction, ThirdBacktickOpensACodeFence) {
    const auto backticksOnly = AutoPairGroups::table({});
    AutoPairs record;
    const auto end = around(N::of(u" "), N::edge());
    EXPECT_EQ(record.action(u"`", backticksOnly, end, true), std::nullopt);
    record.didType(u"`");
    record.didType(u"`");
    // The neighbours passed still claim a space before the caret, so the fence rests on the two
    // backticks counted in the record. With the fence switched off the same key gives nothing, as
    // the empty table has no backtick pair.
    EXPECT_EQ(record.action(u"`", backticksOnly, end, true), AutoPairAction::codeFence());
    EXPECT_EQ(record.action(u"`", backticksOnly, end, false), std::nullopt);

    // With the apostrophes group the first backtick pairs, the second steps over its closer.
    AutoPairs paired;
    ASSERT_EQ(paired.action(u"`", all, end, true), AutoPairAction::pair(u"`", u"`"));
    paired.didType(u"`");
    paired.pairs.push_back({u"`", u"`", 0});
    ASSERT_EQ(paired.action(u"`", all, around(N::of(u"`"), N::of(u"`")), true), AutoPairAction::overtype());
    // Stepping over the closer ends the pair but still counts as a typed backtick. The run is now
    // 2, so the next backtick opens a fence instead of another pair.
    paired.pairs.pop_back();
    paired.didType(u"`");
    EXPECT_EQ(paired.action(u"`", all, around(N::of(u"`"), N::edge()), true), AutoPairAction::codeFence());
}

TEST(AutoPairsRecord, TypingAndDeletingMoveThePairs) {
    AutoPairs record;
    // Pairs run from the outermost to the innermost. Deleting one character takes the opener of
    // the pair with 0 inside, so that pair goes, while the outer one shrinks from 3 to 2.
    record.pairs = {{u"(", u")", 3}, {u"[", u"]", 0}};
    record.didDelete();
    EXPECT_EQ(record.pairs, (std::vector<AutoPairs::Pair>{{u"(", u")", 2}}));
    // The record can't tell what now stands before the caret after a deletion, so it says unknown
    // rather than keep the old character.
    EXPECT_EQ(record.previous, N::unknown());
    record.didType(u"x");
    EXPECT_EQ(record.pairs.front().inside, 3);
    EXPECT_EQ(record.previous, N::of(u"x"));

    record.backticks = 2;
    record.didDelete();
    EXPECT_EQ(record.backticks, 1);
    record.didType(u"a");
    EXPECT_EQ(record.backticks, 0);
}

TEST(AutoPairsRecord, RetypeKeepsAPairWhoseOpenerStillStands) {
    struct Case {
        const char* name;
        int inside;
        std::u16string deleted, typed;
        int dropped;
        std::vector<AutoPairs::Pair> left;
    };
    // The opener is looked up by its distance from the end of both texts. With 1 inside,
    // "ghbdtn(x" and "при(x" both have the bracket second from the end, so the pair stays although
    // the text got shorter. An opener before the stretch is untouched and only its count moves: 6
    // - 6 + 8 = 8 for the longer retype.
    const Case cases[] = {
        {"opener before the stretch", 6, u"ghbdtn", u"привет", 0, {{u"(", u")", 6}}},
        {"opener before a longer retype", 6, u"ghbdtn", u"приветик", 0, {{u"(", u")", 8}}},
        // The opener ends both texts: a layout retype leaves it where it was.
        {"opener retyped at the end", 0, u"ghbdtn(", u"привет(", 0, {{u"(", u")", 0}}},
        {"opener retyped as it was", 0, u"ghbdtn(", u"ghbdtn(", 0, {{u"(", u")", 0}}},
        {"opener retyped in a shorter text", 1, u"ghbdtn(x", u"при(x", 0, {{u"(", u")", 1}}},
        {"opener gone", 0, u"ghbdtn(", u"привет", 1, {}},
        {"opener replaced by another character", 0, u"ghbdtn(", u"приветх", 1, {}},
    };
    for (const auto& c : cases) {
        AutoPairs record;
        record.pairs = {{u"(", u")", c.inside}};
        EXPECT_EQ(record.didRetype(c.deleted, c.typed), c.dropped) << c.name;
        EXPECT_EQ(record.pairs, c.left) << c.name;
        EXPECT_EQ(record.previous, c.typed.empty() ? N::unknown() : N::of(c.typed.substr(c.typed.size() - 1)))
            << c.name;
    }
}

TEST(AutoPairsRecord, RetypeDropsOnlyTheInnermostPairsThatLostTheirOpeners) {
    AutoPairs record;
    // The deleted text has 3 characters, so pairs with 0 and 2 inside had their openers in it,
    // while the one with 9 did not. "xyzw" has neither opener in the matching place, so two pairs
    // go, and the outer count becomes 9 - 3 + 4 = 10.
    record.pairs = {{u"[", u"]", 9}, {u"(", u")", 2}, {u"\"", u"\"", 0}};
    // Both inner openers are gone; the outer one lies before the stretch.
    EXPECT_EQ(record.didRetype(u"(a\"", u"xyzw"), 2);
    EXPECT_EQ(record.pairs, (std::vector<AutoPairs::Pair>{{u"[", u"]", 10}}));

    record.pairs = {{u"(", u")", 0}};
    // The run of backticks follows the retyped text too, so a fence can be recognized right after
    // a replacement; retyping to nothing clears it.
    record.didRetype(u"a", u"``");
    EXPECT_EQ(record.backticks, 2);
    record.didRetype(u"``", u"");
    EXPECT_EQ(record.backticks, 0);
    EXPECT_EQ(record.previous, N::unknown());
}

}  // namespace
