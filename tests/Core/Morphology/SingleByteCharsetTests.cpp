/*
 * Checks the conversion between text and single-byte code pages: which names are accepted, whether
 * the decoding table holds the expected characters, and whether encode() and decode() follow that
 * table.
 */
#include "Core/Morphology/SingleByteCharset.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using Kind = SingleByteCharset::Failure::Kind;

TEST(SingleByteCharset, RejectsUnknownAndMultiByteAndIncompletePages) {
    const struct {
        const char* name;
        Kind kind;
    } cases[] = {
        {"x-no-such-page", Kind::unknown},     {"", Kind::unknown},
        {"windows-1253", Kind::notSingleByte},  // bytes 0xAA and 0xD2 stand for nothing
        {"UTF-8", Kind::notSingleByte},        {"Shift_JIS", Kind::notSingleByte},
        {"UTF-16", Kind::notSingleByte},
    };
    for (const auto& c : cases) {
        auto charset = SingleByteCharset::make(c.name);
        ASSERT_FALSE(charset) << c.name;
        // The failure hands back the requested name along with the kind.
        EXPECT_EQ(charset.error(), (SingleByteCharset::Failure{c.kind, c.name})) << c.name;
    }
    EXPECT_EQ(SingleByteCharset::make("x-no-such-page").error().description(), "unknown(\"x-no-such-page\")");
}

TEST(SingleByteCharset, Windows1251MatchesItsPublishedTable) {
    auto charset = SingleByteCharset::make("windows-1251");
    ASSERT_TRUE(charset);
    const auto& table = charset->decoding();
    EXPECT_EQ(table[0x41], u'A');
    EXPECT_EQ(table[0xC0], u'А');
    EXPECT_EQ(table[0xFF], u'я');
    EXPECT_EQ(table[0xA8], u'Ё');
    EXPECT_EQ(table[0xB8], u'ё');
    EXPECT_EQ(table[0xB9], u'№');
    EXPECT_EQ(table[0x88], u'€');
}

TEST(SingleByteCharset, EncodesWholeTextsOrNothing) {
    auto charset = SingleByteCharset::make("windows-1251");
    ASSERT_TRUE(charset);
    EXPECT_EQ(charset->encode(u"ёж"), (std::vector<std::uint8_t>{0xB8, 0xE6}));
    // No bytes is a result of its own and differs from nullopt, which means that some character
    // has no byte in the page. One such character voids the whole text, so the "кот" in the next
    // two lines is not returned either.
    EXPECT_EQ(charset->encode(u""), std::vector<std::uint8_t>{});
    EXPECT_EQ(charset->encode(u"кот\u0101"), std::nullopt);      // ā is not in the page
    EXPECT_EQ(charset->encode(u"кот\U0001F408"), std::nullopt);  // outside the BMP
    EXPECT_EQ(charset->decode(std::vector<std::uint8_t>{0xEA, 0xEE, 0xF2}), u"кот");

    auto koi = SingleByteCharset::make("KOI8-R");
    ASSERT_TRUE(koi);
    // One byte per character: 5 + 1 + 3 + 1 + 9 = 19.
    EXPECT_EQ(koi->encode(u"Latin and кириллица")->size(), 19u);
    auto latin = SingleByteCharset::make("ISO-8859-1");
    ASSERT_TRUE(latin);
    EXPECT_EQ(latin->encode(u"cat кот"), std::nullopt);  // no Cyrillic letters in the page
}

TEST(SingleByteCharset, TheLowestByteStandsForARepeatedCharacter) {
    // The Thai EBCDIC page decodes several bytes to the same character.
    auto charset = SingleByteCharset::make("ibm-838");
    ASSERT_TRUE(charset);
    const auto& table = charset->decoding();
    // Guards against a page without repeats, where the loops would check nothing and the test
    // would still pass.
    bool sawRepeat = false;
    // Each pair is visited with the smaller byte as low. Both bytes decode to the same character,
    // but encoding it yields low, so bytes that contained high don't survive a round trip
    // unchanged.
    for (int high = 0; high < 256; ++high)
        for (int low = 0; low < high; ++low)
            if (table[low] == table[high]) {
                sawRepeat = true;
                EXPECT_EQ(charset->encode(std::u16string(1, table[high])),
                          (std::vector<std::uint8_t>{std::uint8_t(low)}));
                EXPECT_EQ(charset->decode(std::vector<std::uint8_t>{std::uint8_t(high)}),
                          std::u16string(1, table[low]));
            }
    EXPECT_TRUE(sawRepeat);
}

}  // namespace
}  // namespace tekstush
