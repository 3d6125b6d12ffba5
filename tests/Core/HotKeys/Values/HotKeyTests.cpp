/*
 * Checks the hot key value from three sides: reading and writing its stored text, the rules that
 * accept or refuse a combination, and the names shown for keys. The tables feed parse and validate
 * one case at a time; an empty optional means a rejected text in the first table but an accepted
 * combination in the second. The naming test changes one fake layout step by step, so its later
 * expectations depend on the calls above them.
 */
#include "Core/HotKeys/Values/HotKey.h"
#include "Platform/Fake/FakeKeyboardLayout.h"

#include <gtest/gtest.h>

using namespace tekstush;

TEST(HotKey, ParsesTheStoredForm) {
    struct Case {
        const char* text;
        std::optional<std::pair<std::uint32_t, std::uint64_t>> expected;
    };
    // Empty pieces between colons are dropped and exactly two numbers must remain, so "9::8"
    // passes and "1:2:3" does not. A sign is accepted as long as the value stays in range: "-0" is
    // zero, "-1" fails. The key code has 32 bits and the modifiers 64, each tested at its maximum
    // and one above.
    const Case cases[] = {
        {"9:9", {{9, 9}}},
        {"9::8", {{9, 8}}},
        {"9:8:", {{9, 8}}},
        {":9:8", {{9, 8}}},
        {"+9:8", {{9, 8}}},
        {"9:+8", {{9, 8}}},
        {"-0:8", {{0, 8}}},
        {"9:-00", {{9, 0}}},
        {"4294967295:18446744073709551615", {{4294967295u, 18446744073709551615ull}}},
        {"9:16", {{9, 16}}},
        {"", std::nullopt},
        {"9", std::nullopt},
        {"9:", std::nullopt},
        {":8", std::nullopt},
        {"a:1", std::nullopt},
        {"1:2:3", std::nullopt},
        {"9:-1", std::nullopt},
        {" 9:8", std::nullopt},
        {"9:8 ", std::nullopt},
        {"0x9:8", std::nullopt},
        {"+:8", std::nullopt},
        {"4294967296:0", std::nullopt},
        {"9:18446744073709551616", std::nullopt},
    };
    for (const auto& c : cases) {
        auto hotKey = HotKey::parse(c.text);
        // A mismatch ends the test here, so neither optional is read while empty.
        ASSERT_EQ(hotKey.has_value(), c.expected.has_value()) << c.text;
        if (!hotKey) continue;
        EXPECT_EQ(hotKey->keyCode, c.expected->first) << c.text;
        EXPECT_EQ(hotKey->modifiers.rawValue, c.expected->second) << c.text;
    }
}

TEST(HotKey, TextFormFlagsAndSymbols) {
    auto hotKey = HotKey::parse("9:9");
    ASSERT_TRUE(hotKey);
    EXPECT_EQ(hotKey->rawValue(), "9:9");
    // 9 is 8 + 1, Ctrl and Super, and the flags are 0x1000 + 0x100 = 4352.
    EXPECT_EQ(hotKey->modifiers.carbonFlags(), 4352u);
    EXPECT_EQ(hotKey->modifiers.symbols(), u"Ctrl+Super+");
    // Writing gives the plain form: the sign, the leading zeros and the doubled colon are gone.
    EXPECT_EQ(HotKey::parse("+09::08")->rawValue(), "9:8");
    EXPECT_EQ(rawValue(std::optional<HotKey>()), "");

    EXPECT_EQ(HotKeyModifiers{15}.symbols(), u"Ctrl+Super+Alt+Shift+");
    EXPECT_EQ(HotKeyModifiers{15}.carbonFlags(), 0x1000u | 0x800u | 0x200u | 0x100u);
    // Bit 16 is kept by parse but stands for no modifier, so it adds neither text nor flag.
    EXPECT_EQ(HotKeyModifiers{16}.symbols(), u"");
    EXPECT_EQ(HotKeyModifiers{16}.carbonFlags(), 0u);
}

TEST(HotKey, Validation) {
    using enum HotKeyValidationError;
    struct Case {
        std::uint32_t keyCode;
        std::uint64_t modifiers;
        std::optional<HotKeyValidationError> expected;
    };
    // Key 0 is refused with Alt (2) or Alt+Shift (6) but passes with Super (1), while key 96 needs
    // no modifier. Key 53 is reserved when bare, and Shift (4) only changes the error. The unknown
    // bit 16 counts as no modifier.
    const Case cases[] = {
        {53, 0, reservedKey},  {51, 0, reservedKey},  {117, 0, reservedKey}, {53, 4, needsModifier},
        {53, 8, std::nullopt}, {96, 0, std::nullopt}, {90, 2, std::nullopt}, {0, 2, needsModifier},
        {0, 6, needsModifier}, {0, 1, std::nullopt},  {0, 0, needsModifier}, {9, 16, needsModifier},
        {9, 3, std::nullopt},
    };
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    for (const auto& c : cases)
        EXPECT_EQ((HotKey{c.keyCode, {c.modifiers}}.validate()), c.expected) << c.keyCode << ":" << c.modifiers;
    EXPECT_TRUE((HotKey{122, {}}.isFunctionKey()));
    EXPECT_FALSE((HotKey{49, {}}.isFunctionKey()));
}

TEST(KeyNames, FixedNamesThenTheLayoutThenTheCode) {
    auto layout = FakeKeyboardLayout::usAndRussian();
    EXPECT_EQ(KeyNames::name(49, layout), u"Пробел");
    EXPECT_EQ(KeyNames::name(0, layout), u"A");
    EXPECT_EQ(KeyNames::name(9, layout), u"V");
    EXPECT_EQ(KeyNames::name(96, layout), u"F5");
    EXPECT_EQ(KeyNames::name(200, layout), u"#200");
    // 70000 does not fit in 16 bits; cut to 16 it would read #4464.
    EXPECT_EQ(KeyNames::name(70000, layout), u"#70000");
    EXPECT_EQ(KeyNames::display(HotKey{9, {3}}, layout), u"Super+Alt+V");
    EXPECT_EQ(KeyNames::display(HotKey{40, {10}}, layout), u"Ctrl+Alt+K");

    // The Russian source being current changes nothing: names come from the ASCII-capable layout.
    layout.setCurrentSourceID("ru");
    EXPECT_EQ(KeyNames::name(0, layout), u"A");
    // Without layout data only the fixed names are left.
    layout.setCharacters(0, {});
    EXPECT_EQ(KeyNames::name(0, layout), u"#0");
    EXPECT_EQ(KeyNames::name(36, layout), u"Enter");
}
