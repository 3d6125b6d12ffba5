/*
 * Checks how selected text is counted and how the counts become a Russian summary line. One table
 * runs from text through the constructor to summary(), a second test sets the counts by hand so
 * that just the wording is at stake, and a third reads the counts directly.
 */
#include "Core/Foundation/Text.h"
#include "Core/Panel/SelectionStats.h"

#include <gtest/gtest.h>

using namespace tekstush;

namespace {

std::u16string repeated(std::u16string_view piece, int times) {
    std::u16string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

}  // namespace

TEST(SelectionStats, Summaries) {
    struct Case {
        std::u16string text;
        std::u16string summary;
    };
    // The noun form follows the last two digits: 21 takes the singular and 22 the form for a few,
    // but 112 ends in 12 and takes the form for many. A carriage return with its line feed is one
    // character.
    const Case cases[] = {
        {u"", u"0 символов · 0 слов"},
        {u"слово", u"5 символов · 1 слово"},
        {u"слово слово", u"11 символов, без пробелов 10 · 2 слова"},
        {repeated(u"а", 21), u"21 символ · 1 слово"},
        {repeated(u"а", 22), u"22 символа · 1 слово"},
        {repeated(u"а", 112), u"112 символов · 1 слово"},
        {repeated(u"а", 1234), u"1\u00A0234 символа · 1 слово"},
        {u"раз\n\nтри", u"8 символов, без пробелов 6 · 2 слова · 3 строки"},
        {u"одна строка\n\n", u"13 символов, без пробелов 10 · 2 слова"},
        {u"a\r\nb", u"3 символа, без пробелов 2 · 2 слова · 2 строки"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8(SelectionStats(c.text).summary()), utf8(c.summary)) << utf8(c.text);
}

TEST(SelectionStats, WordPlurals) {
    SelectionStats stats;
    // Equal counts leave out the part about characters without spaces.
    stats.characterCount = stats.nonWhitespaceCount = 3;
    for (const auto& [words, text] : std::initializer_list<std::pair<int, const char*>>{
             {11, "3 символа · 11 слов"}, {101, "3 символа · 101 слово"}, {22, "3 символа · 22 слова"}}) {
        stats.wordCount = words;
        EXPECT_EQ(utf8(stats.summary()), text);
    }
}

TEST(SelectionStats, CountsCharactersWordsAndLines) {
    // A flag and an accented letter are one character each; punctuation is no word.
    const SelectionStats stats(u"🇷🇺 е\u0301ж, 42!\u2028x");
    EXPECT_EQ(stats.characterCount, 11);
    EXPECT_EQ(stats.nonWhitespaceCount, 8);
    EXPECT_EQ(stats.wordCount, 3);
    EXPECT_EQ(stats.lineCount, 2);
    // Breaks at either end add no line, though a blank line between two words does.
    EXPECT_EQ(SelectionStats(u"\n\r\n").lineCount, 0);
    EXPECT_EQ(SelectionStats(u"\nодна\n").lineCount, 1);
}
