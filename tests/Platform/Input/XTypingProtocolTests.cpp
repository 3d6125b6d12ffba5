#include "Platform/Linux/XTypingProtocol.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

// Whether the keys sent in place of a held press may go on: they must be the first thing the server took
// after it, and none of the user's keys may be among them.
TEST(XTypingProtocol, WhatCameAfterTheHeldPress) {
    using After = XTypingProtocol::AfterHeld;
    constexpr std::uint8_t held = 18, fence = 200, a = 38, b = 56;
    const auto user = [](std::uint8_t code, std::uint32_t time) {
        return XTypingProtocol::HeardPress{code, time, false, 0};
    };
    const auto own = [](std::uint8_t code, std::uint32_t time, std::uint64_t sequence) {
        return XTypingProtocol::HeardPress{code, time, false, sequence};
    };
    const auto fenceOf = [](std::uint32_t time, std::uint64_t sequence) {
        return XTypingProtocol::HeardPress{fence, time, true, sequence};
    };
    const struct {
        const char* name;
        std::deque<XTypingProtocol::HeardPress> presses;
        std::uint64_t fenced;  // the sequence sent in its place; 0: none yet
        After expected;
        std::vector<std::uint32_t> closed = {};   // for a press that went on: the fences whose grab ended
        std::vector<std::uint64_t> lowered = {};  // and the sequences whose fence was lowered
    } cases[] = {
        {"not heard yet", {user(a, 90)}, 0, After::notHeard},
        {"nothing after it", {user(a, 90), user(held, 100)}, 0, After::nothing},
        {"only our own unfenced keys after it", {user(held, 100), own(a, 101, 1), own(b, 101, 1)}, 0, After::nothing},
        {"the fenced keys", {user(held, 100), fenceOf(102, 2), own(a, 102, 2), own(b, 102, 2)}, 2, After::fencedKeys},
        {"the fenced keys, then the user's",
         {user(held, 100), fenceOf(102, 2), own(a, 102, 2), user(b, 105)},
         2,
         After::fencedKeys},
        {"a correction, then the fenced keys",
         {user(held, 100), own(b, 101, 1), fenceOf(102, 2), own(a, 102, 2)},
         2,
         After::fencedKeys},
        {"the user's key first", {user(held, 100), user(a, 101), fenceOf(102, 2), own(a, 102, 2)}, 2, After::userKey},
        {"the user's key among the fenced ones",
         {user(held, 100), fenceOf(102, 2), own(a, 102, 2), user(b, 103), own(a, 102, 2)},
         2,
         After::userKey},
        {"an older fence: a newer one follows",
         {user(held, 100), fenceOf(102, 2), own(a, 102, 2), fenceOf(104, 3)},
         3,
         After::userKey},
        {"the newest of two presses of the held key counts",
         {user(held, 100), fenceOf(101, 1), user(held, 100), user(a, 103)},
         1,
         After::userKey},
        // A retype left out whose keys wait behind the held press too: swallowing the press for them would type
        // them in its place.
        {"another sequence's fence before ours is sent",
         {user(held, 100), fenceOf(102, 1), own(a, 102, 1), own(b, 102, 1)},
         0,
         After::userKey},
        {"another sequence's fence, ours not heard yet",
         {user(held, 100), fenceOf(102, 1), own(a, 102, 1), own(b, 102, 1)},
         2,
         After::userKey},
        // The keyboard held after a press that went on, behind a retype left out: that retype's fence and keys
        // went nowhere once its grab ended, and are not the user's.
        {"a closed fence and its keys",
         {user(held, 100), fenceOf(102, 1), own(a, 102, 1), own(b, 102, 1)},
         0,
         After::nothing,
         {102}},
        {"a closed fence, then ours",
         {user(held, 100), fenceOf(102, 1), own(a, 102, 1), fenceOf(104, 2), own(b, 104, 2)},
         2,
         After::fencedKeys,
         {102}},
        {"a closed fence, then the user's key",
         {user(held, 100), fenceOf(102, 1), own(a, 102, 1), user(b, 103), fenceOf(104, 2), own(a, 104, 2)},
         2,
         After::userKey,
         {102}},
        {"another fence that has not closed",
         {user(held, 100), fenceOf(102, 1), own(a, 102, 1), fenceOf(104, 2), own(b, 104, 2)},
         2,
         After::userKey,
         {98}},
        {"ours in the millisecond of a closed one",
         {user(held, 100), fenceOf(102, 1), own(a, 102, 1), fenceOf(102, 2), own(b, 102, 2), user(a, 103)},
         2,
         After::fencedKeys,
         {102}},
        // The keyboard held after a press that went on, behind a retype that went out: its fence and keys are ours
        // and over too.
        {"a lowered fence and its keys",
         {user(held, 100), fenceOf(102, 1), own(a, 102, 1), own(b, 102, 1)},
         0,
         After::nothing,
         {},
         {1}},
        {"a lowered fence, then ours",
         {user(held, 100), fenceOf(102, 1), own(a, 102, 1), fenceOf(104, 2), own(b, 104, 2)},
         2,
         After::fencedKeys,
         {},
         {1}},
        {"a lowered fence, then the user's key",
         {user(held, 100), fenceOf(102, 1), own(a, 102, 1), user(b, 103), fenceOf(104, 2), own(a, 104, 2)},
         2,
         After::userKey,
         {},
         {1}},
        {"a closed and a lowered fence, then ours",
         {user(held, 100), fenceOf(101, 1), own(a, 101, 1), fenceOf(102, 3), own(b, 102, 3), fenceOf(104, 4)},
         4,
         After::fencedKeys,
         {101},
         {3}},
        {"another sequence's fence lowered",
         {user(held, 100), fenceOf(102, 1), own(a, 102, 1), fenceOf(104, 2), own(b, 104, 2)},
         2,
         After::userKey,
         {},
         {3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XTypingProtocol::afterHeld(c.presses, held, 100, c.fenced, c.closed, c.lowered), c.expected)
            << c.name;
}

}  // namespace
}  // namespace tekstush
