/*
 * Opens byte automata with MorfologikFSA and walks them through match(), arc(), destination() and
 * sequences(). These share one notion of a node, an offset into the arc data, with 0 meaning that
 * there is none. The automata come from header() or from fixture files. The first tests expect
 * exact answers, while the last two feed in broken and random bytes, where what counts is that
 * each walk ends inside the data.
 */
#include "Core/Morphology/MorfologikFSA.h"

#include "Core/Morphology/MorphologyFixtures.h"

#include <gtest/gtest.h>

#include <random>

namespace tekstush {
namespace {

using test::bytesOf;
using test::fixtureBytes;
using AutomatonKind = MorfologikFSA::Failure::Kind;
using MatchKind = MorfologikFSA::MatchKind;

// Drains the listing into strings in the order next() yields them, so the comparisons below fix
// that order too. It sets no limit of its own and relies on the listing coming to an end.
std::vector<std::string> allSequences(const MorfologikFSA& fsa, std::size_t node) {
    std::vector<std::string> out;
    auto sequences = fsa.sequences(node);
    while (auto s = sequences.next()) out.emplace_back(s->begin(), s->end());
    return out;
}

// Puts the four magic bytes, the version and the flags in front of the rest. The flags go high
// byte first, so 0x0400 becomes 04 00. The rest starts with the label count, followed by the
// labels and then the arc data from which node offsets are counted.
std::vector<std::uint8_t> header(std::uint8_t version, std::uint16_t flags, std::vector<std::uint8_t> rest) {
    std::vector<std::uint8_t> data{0x5C, 0x66, 0x73, 0x61, version, std::uint8_t(flags >> 8), std::uint8_t(flags)};
    for (auto b : rest) data.push_back(b);
    return data;
}

TEST(MorfologikFSA, ChecksTheHeaderInOrder) {
    const struct {
        std::vector<std::uint8_t> data;
        std::optional<MorfologikFSA::Failure> failure;
    } cases[] = {
        {bytesOf("\\fsa\xC6\x00\x00"), MorfologikFSA::Failure{AutomatonKind::notAutomaton}},  // 7 bytes
        {bytesOf("\\fsb\xC6\x00\x00\x00\xC0\x00"), MorfologikFSA::Failure{AutomatonKind::notAutomaton}},
        {header(0xC5, 0, {0, 0xC0, 0}), MorfologikFSA::Failure{AutomatonKind::unsupportedVersion, 197}},
        {header(0xC6, 0x0400, {0, 0xC0, 0}), MorfologikFSA::Failure{AutomatonKind::unknownFlags, 1024}},
        {header(0xC6, 0x030F, {0, 0x40, 0, 0}), std::nullopt},
        {header(0xC6, 0, {2, 0, 'a'}), MorfologikFSA::Failure{AutomatonKind::truncated}},  // labels end the file
        {header(0xC6, 0, {0}), MorfologikFSA::Failure{AutomatonKind::truncated}},
        {fixtureBytes("bad-header.dict"), MorfologikFSA::Failure{AutomatonKind::unsupportedVersion, 197}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto fsa = MorfologikFSA::make(std::span<const std::uint8_t>(cases[i].data));
        if (cases[i].failure) {
            ASSERT_FALSE(fsa) << i;
            EXPECT_EQ(fsa.error(), *cases[i].failure) << i;
        } else {
            EXPECT_TRUE(fsa) << i;
        }
    }
    EXPECT_EQ((MorfologikFSA::Failure{AutomatonKind::unknownFlags, 1024}).description(), "unknownFlags(1024)");
}

TEST(MorfologikFSA, ReadsVCodedNumbers) {
    // A number holds seven bits per byte, lowest group first, with the top bit set while more
    // bytes follow: 0x81 0x01 is 1 + (1 << 7) = 129. Offsets start after the label count 0, so the
    // numbers lie at 0, 2, 3 and 6.
    auto fsa = MorfologikFSA::make(header(0xC6, 0, {0, 0x81, 0x01, 0x05, 0x80, 0x80, 0x00, 0xFF}));
    ASSERT_TRUE(fsa);
    EXPECT_EQ(fsa->readVInt(0), 129u);
    EXPECT_EQ(fsa->skipVInt(0), 2u);
    EXPECT_EQ(fsa->readVInt(2), 5u);
    EXPECT_EQ(fsa->skipVInt(2), 3u);
    EXPECT_EQ(fsa->readVInt(3), 0u);  // padded groups add nothing
    EXPECT_EQ(fsa->skipVInt(3), 6u);
    EXPECT_EQ(fsa->readVInt(6), 0x7Fu);  // runs off the end of the data
}

TEST(MorfologikFSA, FollowsAndListsTheSequencesOfAAndAB) {
    auto fsa = MorfologikFSA::make(fixtureBytes("a-ab.dict"));
    ASSERT_TRUE(fsa);
    const std::size_t root = fsa->rootNode();
    ASSERT_NE(root, 0u);
    EXPECT_EQ(allSequences(*fsa, root), (std::vector<std::string>{"a", "ab"}));
    EXPECT_EQ(fsa->match(bytesOf("a"), root).kind, MatchKind::exact);
    EXPECT_EQ(fsa->match(bytesOf("ab"), root).kind, MatchKind::exact);
    EXPECT_EQ(fsa->match(bytesOf("b"), root).kind, MatchKind::noMatch);
    // Partial means that some bytes were followed before the walk got stuck: "a" has an arc, but
    // no "c" comes after it. With "b" the very first byte fails, hence noMatch above.
    EXPECT_EQ(fsa->match(bytesOf("ac"), root).kind, MatchKind::partial);
    EXPECT_EQ(fsa->match(bytesOf("abc"), root).kind, MatchKind::partial);  // a terminal arc before the end
    EXPECT_EQ(fsa->match({}, root), (MorfologikFSA::Match{MatchKind::node, root}));
    EXPECT_EQ(fsa->match(bytesOf("a"), 0).kind, MatchKind::noMatch);
    EXPECT_EQ(fsa->arc(root, 'b'), 0u);
    const std::size_t a = fsa->arc(root, 'a');
    ASSERT_NE(a, 0u);
    EXPECT_TRUE(fsa->isFinal(a));
    EXPECT_EQ(allSequences(*fsa, fsa->destination(a)), (std::vector<std::string>{"b"}));
    // The "b" arc ends its sequence and leads nowhere, which shows as destination 0.
    EXPECT_EQ(fsa->destination(fsa->arc(fsa->destination(a), 'b')), 0u);
    EXPECT_TRUE(allSequences(*fsa, 0).empty());
}

TEST(MorfologikFSA, SkipsNodeCountsWhenTheAutomatonHasNumbers) {
    auto fsa = MorfologikFSA::make(fixtureBytes("numbers.dict"));
    ASSERT_TRUE(fsa);
    EXPECT_TRUE(fsa->hasNumbers());
    const std::size_t root = fsa->rootNode();
    // With numbers on, a node begins with the count of sequences below it, and its arcs come after
    // that. The root holds 4 for ab, ac, b and ba, and the node after "a" holds 2 for b and c.
    EXPECT_EQ(fsa->readVInt(root), 4u);
    EXPECT_EQ(allSequences(*fsa, root), (std::vector<std::string>{"ab", "ac", "b", "ba"}));
    EXPECT_NE(fsa->arc(root, 'b'), 0u);
    EXPECT_EQ(fsa->match(bytesOf("ac"), root).kind, MatchKind::exact);
    const auto a = fsa->match(bytesOf("a"), root);
    ASSERT_EQ(a.kind, MatchKind::node);
    EXPECT_EQ(fsa->readVInt(a.node), 2u);
    EXPECT_EQ(allSequences(*fsa, a.node), (std::vector<std::string>{"b", "c"}));
}

// Malformed arc data must never read outside the automaton; what a query answers then is free.
TEST(MorfologikFSA, StaysWithinMalformedData) {
    const std::vector<std::vector<std::uint8_t>> bodies = {
        {0, 0x00},                            // dummy arc without its label
        {0, 0x40, 0x00, 0xFF},                // root address runs off the end
        {2, 0, 'a', 0x41, 0x05},              // label index beyond the table
        {0, 0x40, 0, 0x02, 0x1F, 0},          // label index 31 with a table of none
        {0, 0x40, 0, 0x03, 0x20, 'a', 0x03},  // an arc that leads back to its own node
        {0, 0x80, 0},                         // root "next" with nothing after the dummy node
    };
    for (const auto& body : bodies) {
        for (std::uint16_t flags : {std::uint16_t(0), MorfologikFSA::flagNumbers}) {
            auto fsa = MorfologikFSA::make(header(0xC6, flags, body));
            if (!fsa) continue;
            // Starts at every offset, also in the middle of an arc, and at two positions past the
            // end. A body that make() refuses is fine as well, so nothing is asserted.
            for (std::size_t node = 0; node < fsa->arcs().size() + 2; ++node) {
                (void)fsa->match(bytesOf("aaa"), node);
                (void)fsa->destination(node);
                auto sequences = fsa->sequences(node, 10000);
                for (int i = 0; i < 100 && sequences.next(); ++i) {
                }
            }
        }
    }
    // A cyclic automaton ends its listing at the depth limit instead of growing without end.
    auto cyclic = MorfologikFSA::make(header(0xC6, 0, {0, 0x40, 0, 0x03, 0x60, 'a', 0x03}));
    ASSERT_TRUE(cyclic);
    auto sequences = cyclic->sequences(cyclic->rootNode());
    std::size_t count = 0;
    while (sequences.next()) ++count;
    // The arc at offset 3 leads back to offset 3, so each turn yields one sequence that is a byte
    // longer: a, aa, aaa and so on, maxDepth of them in all.
    EXPECT_EQ(count, MorfologikFSA::maxDepth);
}

TEST(MorfologikFSA, RandomBytesAfterAValidHeaderNeverCrash) {
    std::mt19937 random(18);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint8_t> body(1 + random() % 64);
        for (auto& b : body) b = static_cast<std::uint8_t>(random());
        // Keeps the label count at 0 to 33. A count of up to 255 would often exceed the body of at
        // most 64 bytes, and make() would refuse it before any arc was read.
        body[0] = static_cast<std::uint8_t>(body[0] % 34);
        auto fsa = MorfologikFSA::make(header(0xC6, round % 2 ? MorfologikFSA::flagNumbers : 0, body));
        if (!fsa) continue;
        (void)fsa->match(bytesOf("ab"), fsa->rootNode());
        auto sequences = fsa->sequences(fsa->rootNode(), 5000);
        for (int i = 0; i < 50 && sequences.next(); ++i) {
        }
    }
}

}  // namespace
}  // namespace tekstush
