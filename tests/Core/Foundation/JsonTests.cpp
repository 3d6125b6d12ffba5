/*
 * Pins how JSON text and UUIDs become typed values. parseJson, jsonText and UUID::parse report bad
 * input through an empty result, while converting a Json value with get<UUID>() throws.
 */
#include "Core/Foundation/Json.h"

#include <gtest/gtest.h>

using namespace tekstush;

TEST(Json, ParseNeverThrows) {
    EXPECT_FALSE(parseJson("{\"a\": ").has_value());
    EXPECT_FALSE(parseJson("[1,2]", 3).has_value());  // over the size bound
    ASSERT_TRUE(parseJson("{\"a\": \"ё\"}").has_value());
    EXPECT_EQ(jsonText((*parseJson("{\"a\": \"ё\"}"))["a"]), u"ё");
    EXPECT_FALSE(jsonText(Json(5)).has_value());
}

TEST(Json, UuidsAreUpperCaseAndParseEitherCase) {
    const auto uuid = UUID::parse("5e9a2a7c-0000-4000-8000-000000000001");
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->string(), "5E9A2A7C-0000-4000-8000-000000000001");
    EXPECT_EQ(UUID::parse(uuid->string()), uuid);
    for (const char* bad : {"", "5E9A2A7C00004000800000000000000001", "5E9A2A7C-0000-4000-8000-00000000000G",
                            "5E9A2A7C-0000-4000-8000_000000000001"})
        EXPECT_FALSE(UUID::parse(bad)) << bad;
}

TEST(Json, RandomUuidsAreVersion4AndDistinct) {
    const UUID a = UUID::random(), b = UUID::random();
    EXPECT_NE(a, b);
    // Index 14 opens the third group: 8 digits, a hyphen, 4 digits and a hyphen take 0 to 13. That
    // digit carries the version.
    EXPECT_EQ(a.string()[14], '4');
    Json j = a;
    EXPECT_EQ(j.get<UUID>(), a);
    EXPECT_THROW(Json("nope").get<UUID>(), Json::exception);
}
