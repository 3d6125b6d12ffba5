#include "Core/Autocorrect/WordCorrector.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

TEST(WordCorrector, LanguageOfAWord) {
    const struct {
        std::u16string word;
        std::optional<LayoutLanguage> expected;
    } cases[] = {
        {u"hello", LayoutLanguage::english},
        {u"привет", LayoutLanguage::russian},
        {u"кто-то", LayoutLanguage::russian},
        {u"«ёж»", LayoutLanguage::russian},
        {u"don't", LayoutLanguage::english},
        {u"прив\u0435t", std::nullopt},  // a Latin letter among Cyrillic ones
        {u"пр\u0438вeт", std::nullopt},  // a Latin "e" inside
        {u"е\u0308ж", std::nullopt},     // е with a combining diaeresis is no single-scalar letter
        {u"café", std::nullopt},         // é is above U+007F and no Cyrillic letter
        {u"123", std::nullopt},
        {u"", std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(WordCorrector::language(cases[i].word), cases[i].expected) << "case " << i;
}

TEST(WordCorrector, OnlyInsertsSeparators) {
    EXPECT_TRUE(WordCorrector::onlyInsertsSeparators(u"во время", u"вовремя"));
    EXPECT_TRUE(WordCorrector::onlyInsertsSeparators(u"Кто-то", u"ктото"));
    EXPECT_TRUE(WordCorrector::onlyInsertsSeparators(u"don't", u"dont"));
    EXPECT_TRUE(WordCorrector::onlyInsertsSeparators(u"don\u2019t", u"DONT"));
    EXPECT_FALSE(WordCorrector::onlyInsertsSeparators(u"вовремя", u"вовремя"));  // no separator at all
    EXPECT_FALSE(WordCorrector::onlyInsertsSeparators(u"во времени", u"вовремя"));
}

}  // namespace
}  // namespace tekstush
