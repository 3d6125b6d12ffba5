/*
 * Pins down how raw stored values are read through typed getters, by seeding a FakeDefaults and
 * asking for the same key as different types. Boolean and number getters convert what they can and
 * otherwise give false or 0; text, list and data getters return nothing unless the stored type
 * matches.
 */
#include "Platform/Fake/FakeDefaults.h"

#include <gtest/gtest.h>

using namespace tekstush;

TEST(DefaultsReading, BooleansAndNumbersConvert) {
    struct Case {
        DefaultsValue stored;
        bool asBool;
        std::int64_t asInteger;
        double asDouble;
    };
    // The boolean of a text is not derived from its number: "YES" is true yet counts as 0. Numbers
    // in text skip leading space and stop at the first foreign character, so " 12px" gives 12, and
    // "-3.5e1" gives -35. Fractions are cut toward zero, so -2.75 becomes -2, and 0.25 is true
    // although its integer is 0.
    const Case cases[] = {
        {DefaultsValue(true), true, 1, 1},
        {DefaultsValue(false), false, 0, 0},
        {DefaultsValue(7), true, 7, 7},
        {DefaultsValue(0), false, 0, 0},
        {DefaultsValue(-2.75), true, -2, -2.75},
        {DefaultsValue(0.25), true, 0, 0.25},
        {DefaultsValue("YES"), true, 0, 0},
        {DefaultsValue("no"), false, 0, 0},
        {DefaultsValue("true"), true, 0, 0},
        {DefaultsValue(" 12px"), true, 12, 12},
        {DefaultsValue("-3.5e1"), true, -35, -35},
        {DefaultsValue("+0"), false, 0, 0},
        {DefaultsValue("007"), true, 7, 7},
        {DefaultsValue(""), false, 0, 0},
        {DefaultsValue("1e400"), true, 0, 0},  // out of range: no number
        {DefaultsValue::data("1"), false, 0, 0},
        {DefaultsValue::strings({"1"}), false, 0, 0},
        {DefaultsValue(DefaultsValue::Dictionary{{"a", DefaultsValue(1)}}), false, 0, 0},
    };
    for (const auto& c : cases) {
        // A new store for each row keeps an earlier value from standing in for the current one.
        FakeDefaults d;
        d.seed("k", c.stored);
        EXPECT_EQ(d.boolForKey("k"), c.asBool) << ::testing::PrintToString(c.asInteger);
        EXPECT_EQ(d.integerForKey("k"), c.asInteger);
        EXPECT_EQ(d.doubleForKey("k"), c.asDouble);
    }
    FakeDefaults empty;
    EXPECT_FALSE(empty.boolForKey("k"));
    EXPECT_EQ(empty.integerForKey("k"), 0);
}

TEST(DefaultsReading, TextsListsAndDataNeedTheirOwnType) {
    FakeDefaults d;
    d.seed("text", DefaultsValue("9:3"));
    d.seed("number", DefaultsValue(9));
    d.seed("list", DefaultsValue::strings({"a", "b"}));
    d.seed("mixed", DefaultsValue(DefaultsValue::Array{DefaultsValue("a"), DefaultsValue(1)}));
    d.seed("data", DefaultsValue::data("{}"));
    EXPECT_EQ(d.stringForKey("text"), "9:3");
    EXPECT_FALSE(d.stringForKey("number"));
    EXPECT_FALSE(d.stringForKey("data"));
    EXPECT_EQ(d.stringArrayForKey("list"), (std::vector<std::string>{"a", "b"}));
    // A mixed list is refused as a whole; its text elements are not returned on their own.
    EXPECT_FALSE(d.stringArrayForKey("mixed"));
    EXPECT_FALSE(d.stringArrayForKey("text"));
    EXPECT_EQ(d.dataForKey("data"), "{}");
    EXPECT_FALSE(d.dataForKey("text"));
    EXPECT_FALSE(d.dataForKey("missing"));
    // Keys come back sorted by name, not in the order of seeding.
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"data", "list", "mixed", "number", "text"}));
}
