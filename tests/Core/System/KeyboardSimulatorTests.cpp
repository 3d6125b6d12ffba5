/*
 * Compares the key events built for shortcuts, retyped text and a command key press with full
 * expected lists, where order and flags both matter. The functions only return events; nothing is
 * posted to a system. The second half checks how the key codes for c, x and v are found from a
 * layout, with fixed codes for letters it doesn't supply.
 */
#include "Core/System/KeyboardSimulator.h"
#include "Platform/Fake/FakeKeyboardLayout.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using namespace KeyboardSimulator;
constexpr std::uint32_t marker = syntheticEventMarker;

// Both helpers fill in the marker, so a comparison through them also proves that the produced
// events carry it.
SyntheticKeyEvent down(std::uint16_t code, std::uint64_t flags, std::u16string text = {}) {
    return {code, true, flags, std::move(text), marker};
}
SyntheticKeyEvent up(std::uint16_t code, std::uint64_t flags, std::u16string text = {}) {
    return {code, false, flags, std::move(text), marker};
}

TEST(KeyboardSimulator, ShortcutSequences) {
    struct Case {
        const char* name;
        std::uint32_t keyCode, modifiers;
        std::vector<SyntheticKeyEvent> expected;
    };
    // Flags build up as modifiers go down and are shed in reverse order as they come up. For
    // ctrl-shift-T, 0x20002 for shift joined with 0x100008 for ctrl gives 0x12000A, and a
    // modifier's release carries the flags still held after it: 0x20002, then 0. Some keys add
    // flags of their own, such as 0xA00000 for the left arrow.
    const std::vector<Case> cases = {
        {"plain key", 0, 0, {down(0, 0), up(0, 0)}},
        {"F5 alone", 96, 0, {down(96, 0x800000), up(96, 0x800000)}},
        {"keypad 1", 83, 0, {down(83, 0x200000), up(83, 0x200000)}},
        {"ctrl-shift-T",
         17,
         Modifiers::ctrl | Modifiers::shift,
         {down(56, 0x20002), down(55, 0x12000A), down(17, 0x12000A), up(17, 0x12000A), up(55, 0x20002), up(56, 0)}},
        {"ctrl-left arrow",
         123,
         Modifiers::ctrl,
         {down(55, 0x100008), down(123, 0x100008 | 0xA00000), up(123, 0x100008 | 0xA00000), up(55, 0)}},
        {"all four modifiers in order",
         9,
         Modifiers::super | Modifiers::alt | Modifiers::shift | Modifiers::ctrl,
         {down(59, 0x40001), down(58, 0xC0021), down(56, 0xE0023), down(55, 0x1E002B), down(9, 0x1E002B),
          up(9, 0x1E002B), up(55, 0xE0023), up(56, 0xC0021), up(58, 0x40001), up(59, 0)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shortcutEvents(c.keyCode, c.modifiers), c.expected) << c.name;
        // The extra bit 0x100 is no modifier the function knows, so it must leave the events
        // unchanged.
        EXPECT_EQ(shortcutEvents(HotKey{c.keyCode, {c.modifiers | 0x100u}}), c.expected) << c.name << " as a hot key";
    }
}

TEST(KeyboardSimulator, RetypeSequences) {
    EXPECT_TRUE(retypeEvents(0, {}, 0, 0).empty());

    // The arguments are deletions before the caret, keys to type, deletions after it and a caret
    // move, in the order they are carried out. That makes 2 + 1 + 1 + 3 presses with two events
    // each, 14 in all. Shift for the typed letter is only a flag on its own events, with no
    // separate shift press.
    const auto events = retypeEvents(2, {{14, true, u"E"}}, 1, -3);
    const std::vector<SyntheticKeyEvent> expected = {
        down(51, 0),           up(51, 0),           down(51, 0),         up(51, 0),           down(14, 0x20000, u"E"),
        up(14, 0x20000, u"E"), down(117, 0x800000), up(117, 0x800000),   down(123, 0xA00000), up(123, 0xA00000),
        down(123, 0xA00000),   up(123, 0xA00000),   down(123, 0xA00000), up(123, 0xA00000),
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(events.size(), 14u);

    // One press per character, astral characters included; a right move uses the right arrow.
    EXPECT_EQ(retypeEvents(0, {{0, false, u"😀"}, {49, false, u" "}}, 0, 2),
              (std::vector<SyntheticKeyEvent>{down(0, 0, u"😀"), up(0, 0, u"😀"), down(49, 0, u" "), up(49, 0, u" "),
                                              down(124, 0xA00000), up(124, 0xA00000), down(124, 0xA00000),
                                              up(124, 0xA00000)}));
}

TEST(KeyboardSimulator, CommandKeyPressIsUnmarked) {
    EXPECT_EQ(commandKeyPress(9),
              (std::vector<SyntheticKeyEvent>{{9, true, 0x100000, {}, 0}, {9, false, 0x100000, {}, 0}}));
}

TEST(ShortcutKeyCodes, Resolution) {
    struct Case {
        const char* name;
        std::map<std::uint16_t, char16_t> characters;
        ShortcutKeyCodes expected;
    };
    // The expected codes stand in the order c, x, v. A missing letter falls back by itself to 8, 7
    // or 9, so knowing only v gives 8, 7, 20.
    const std::vector<Case> cases = {
        {"no layout data", {}, {8, 7, 9}},
        {"US positions", {{8, u'c'}, {7, u'x'}, {9, u'v'}, {0, u'a'}}, {8, 7, 9}},
        {"Dvorak-like positions", {{34, u'c'}, {11, u'x'}, {47, u'v'}}, {34, 11, 47}},
        {"c on two keys: the lower wins", {{40, u'c'}, {8, u'c'}, {9, u'v'}}, {8, 7, 9}},
        {"only v known", {{20, u'v'}}, {8, 7, 20}},
    };
    for (const auto& c : cases) EXPECT_EQ(ShortcutKeyCodes::resolve(c.characters), c.expected) << c.name;
}

TEST(ShortcutKeyCodes, ResolvesThroughTheCommandLayerOfTheASCIICapableLayout) {
    auto layout = FakeKeyboardLayout::usAndRussian();
    layout.setCurrentSourceID("ru");  // the Latin layout answers for Russian
    EXPECT_EQ(ShortcutKeyCodes::resolveForCurrentLayout(layout), (ShortcutKeyCodes{8, 7, 9}));
    // Characters are replaced in the ctrl layer only, so the new codes prove that this layer is
    // the one read. Of the two keys giving c, 8 wins over 30.
    layout.setCharacters(CharacterModifiers::ctrl, {{8, u'c'}, {30, u'c'}, {2, u'x'}, {3, u'v'}});
    EXPECT_EQ(ShortcutKeyCodes::resolveForCurrentLayout(layout), (ShortcutKeyCodes{8, 2, 3}));
}

}  // namespace
}  // namespace tekstush
