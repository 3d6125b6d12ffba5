/*
 * Checks how selected text is reduced to one lower-case word fit for an exception list, and how
 * undos are counted until the same word and kind of fix have been undone twice.
 */
#include "Core/Autocorrect/WordExceptions.h"
#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

using namespace tekstush;

TEST(WordExceptions, NormalisesOneWord) {
    struct Case {
        std::u16string text;
        std::optional<std::u16string> word;
    };
    // Outer spaces and punctuation are stripped, while a gap inside the text, or text without
    // letters, gives no word. Length is accepted up to 40 letters; 41 is refused, not cut short.
    const Case cases[] = {
        {u"  Привет  ", u"привет"},
        {u"\nПривет\t", u"привет"},
        {u"привет мир", std::nullopt},
        {u"привет\u00A0мир", std::nullopt},
        {u"123", std::nullopt},
        {u"", std::nullopt},
        {u"—Да!", u"да"},
        {u"«(Москва)»", u"москва"},
        {u"из-за", u"из-за"},
        // A word selected in decomposed form is the one the keyboard types precomposed.
        {u"E\u0301cole", u"\u00E9cole"},
        {u"Е\u0308лка", u"ёлка"},
        {std::u16string(40, u'ф'), std::u16string(40, u'ф')},
        {std::u16string(41, u'ф'), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto word = WordExceptions::word(c.text);
        EXPECT_EQ(word ? utf8(*word) : "none", c.word ? utf8(*c.word) : "none") << utf8(c.text);
    }
}

TEST(RepeatedUndos, FiresOnEverySecondUndoOfTheSameWordAndFix) {
    RepeatedUndos undos;
    EXPECT_FALSE(undos.record(u"слово", WordException::layout));
    EXPECT_FALSE(undos.record(u"слово", WordException::autocorrect));
    EXPECT_TRUE(undos.record(u"слово", WordException::layout));
    EXPECT_FALSE(undos.record(u"слово", WordException::layout));
    EXPECT_FALSE(undos.record(u"Слово", WordException::layout));  // words compare exactly
    // The fourth lower-case layout undo completes a second pair: the capitalised word in between
    // neither counted towards it nor reset it.
    EXPECT_TRUE(undos.record(u"слово", WordException::layout));
    // Still paired with the single autocorrect undo near the top, since each kind of fix keeps its
    // own count.
    EXPECT_TRUE(undos.record(u"слово", WordException::autocorrect));
    EXPECT_FALSE(undos.record(u"другое", WordException::autocorrect));
}
