/*
 * Checks what is read beside the caret in the focused field of a fake accessibility tree. The
 * helpers build a field, give it the focus under a process number and run the read. The results
 * keep three cases apart: the edge of the text, a character that could not be read, and no answer
 * for the field as a whole.
 */
#include "Core/AutoPairs/Values/CaretNeighbors.h"
#include "Platform/Fake/FakeAccessibility.h"

#include <gtest/gtest.h>

using namespace tekstush;

namespace {

using N = CaretNeighbor;
constexpr std::int32_t ownPID = 100, otherPID = 200;

std::optional<CaretNeighbors> readFrom(FakeAccessibility::Node node, std::int32_t pid = otherPID) {
    FakeAccessibility accessibility;
    const AXElement field = accessibility.add("/field", std::move(node));
    accessibility.setSystemFocus(field, pid);
    return CaretNeighbors::read(accessibility, ownPID);
}

// The caret and the selection length count UTF-16 units, and nothing checks them against the text,
// so rows can describe impossible positions.
FakeAccessibility::Node field(std::u16string value, std::int64_t caret, std::int64_t selected = 0) {
    FakeAccessibility::Node node;
    node.value = std::move(value);
    node.selectedRange = AXRange{caret, selected};
    return node;
}

TEST(CaretNeighbors, ReadsTheCharactersBesideTheCaret) {
    struct Case {
        const char* name;
        FakeAccessibility::Node node;
        std::optional<CaretNeighbors> expected;
    };
    auto countless = field(u"ab", 1);
    countless.countUnreadable = true;
    // Without a count, a failed read after the caret may mean the end or an error, so that side is
    // unknown rather than an edge.
    auto onlyBefore = field(u"ab", 2);  // a range past the end fails, the character before reads
    onlyBefore.countUnreadable = true;
    auto noRange = field(u"ab", 0);
    noRange.selectedRange.reset();
    auto wrongCount = field(u"ab", 2);
    wrongCount.characterCount = 5;  // claims more than the text gives: the read past the end fails
    // A selection leaves both sides unknown and only sets the flag. In "a" plus an emoji, 3 units
    // long, caret 2 falls between the surrogates, so each side yields a replacement character
    // instead of a broken half.
    const Case cases[] = {
        {"empty text", field(u"", 0), CaretNeighbors{N::edge(), N::edge(), false}},
        {"at the start", field(u"ab", 0), CaretNeighbors{N::edge(), N::of(u"a"), false}},
        {"in the middle", field(u"ab", 1), CaretNeighbors{N::of(u"a"), N::of(u"b"), false}},
        {"at the end", field(u"ab", 2), CaretNeighbors{N::of(u"b"), N::edge(), false}},
        {"a selection", field(u"ab", 0, 2), CaretNeighbors{N::unknown(), N::unknown(), true}},
        {"half a surrogate pair", field(u"a\U0001F600", 2), CaretNeighbors{N::of(u"\uFFFD"), N::of(u"\uFFFD"), false}},
        {"no count", countless, CaretNeighbors{N::of(u"a"), N::of(u"b"), false}},
        {"no count, only the character before", onlyBefore, CaretNeighbors{N::of(u"b"), N::unknown(), false}},
        {"no range", noRange, std::nullopt},
        {"a negative caret", field(u"ab", -1), std::nullopt},
        {"a failed read with a count", wrongCount, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(readFrom(c.node), c.expected) << c.name;
}

TEST(CaretNeighbors, NothingFromOurOwnProcessOrWithoutFocus) {
    // The same field gives neighbours under the other process number, so it is the owner of the
    // focus that rules it out here.
    EXPECT_EQ(readFrom(field(u"ab", 1), ownPID), std::nullopt);
    FakeAccessibility accessibility;
    EXPECT_EQ(CaretNeighbors::read(accessibility, ownPID), std::nullopt);
}

}  // namespace
