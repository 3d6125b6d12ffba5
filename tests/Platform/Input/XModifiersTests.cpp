#include "Platform/KeyPoster.h"
#include "Platform/Linux/XModifiers.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

// The poster and the taps read the same table: a Caps Lock event is a modifier change on both sides.
TEST(XModifiers, FlagOfEachModifierKey) {
    namespace F = KeyEventFlags;
    const struct {
        std::uint16_t keyCode;
        std::uint64_t flag;
    } cases[] = {
        {55, F::ctrl}, {54, F::ctrl},  {56, F::shift}, {60, F::shift},    {58, F::alt},
        {61, F::alt},  {59, F::super}, {62, F::super}, {57, F::capsLock}, {0, 0},
        {9, 0},        {36, 0},        {49, 0},        {63, 0},           {53, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(modifierFlagOfKey(c.keyCode), c.flag) << c.keyCode;
}

TEST(XModifiers, StatesAndFlags) {
    const XModifiers modifiers;  // Super on Mod4, Alt on Mod1, Num Lock on Mod2
    EXPECT_EQ(modifiers.eventFlags(XCB_MOD_MASK_LOCK), KeyEventFlags::capsLock);
    EXPECT_EQ(modifiers.eventFlags(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_4 | XCB_MOD_MASK_2),
              KeyEventFlags::ctrl | KeyEventFlags::super);
    EXPECT_EQ(modifiers.stateFor(1 | 2), XCB_MOD_MASK_4 | XCB_MOD_MASK_1);
    EXPECT_EQ(modifiers.hotKeyModifiers(XCB_MOD_MASK_4 | XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2), 1u | 2u);
}

// A key pressed with AltGr types another character ("»" on the full-stop key): the typing pipeline must not take
// it for the key's own letter, as it does not with Option.
TEST(XModifiers, AltGrCountsAsOption) {
    const XModifiers modifiers;  // AltGr on Mod5
    EXPECT_EQ(modifiers.eventFlags(XCB_MOD_MASK_5), KeyEventFlags::alt);
    EXPECT_EQ(modifiers.eventFlags(XCB_MOD_MASK_5 | XCB_MOD_MASK_SHIFT), KeyEventFlags::alt | KeyEventFlags::shift);
    EXPECT_EQ(modifiers.hotKeyModifiers(XCB_MOD_MASK_5), 0u);
}

}  // namespace
}  // namespace tekstush
