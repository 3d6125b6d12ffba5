#include "Core/Autocorrect/LiteralTokens.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

TEST(LiteralTokens, NamesOfThingsAreTakenAsTyped) {
    const struct {
        std::u16string_view token;
        bool literal;
    } cases[] = {
        {u"www.site.ru", true},
        {u"WWW.site.ru", true},
        {u"https://example.com", true},
        {u"(https://x.org),", true},
        {u"site.ru", true},
        {u"site.ru.", true},
        {u"user@mail.ru", true},
        {u"@user", true},
        {u"file.txt", true},
        {u"main.c", true},
        {u"3.14", true},
        {u"/usr/bin", true},
        {u"C:\\Windows", true},
        {u"src/main.cpp", true},
        {u"--help", true},
        {u"-v", true},
        {u"snake_case", true},
        {u"camelCase", true},
        {u"iPhone", true},
        {u"mp3", true},
        {u"x86", true},
        {u"v2ray", true},
        {u"utf-8", true},
        {u"«readme.md»", true},
        // A small letter before capitals is a name (iOS); a word typed with Caps Lock has the same shape.
        {u"iOS", true},
        {u"gRPC", true},
        {u"pH", true},
        {u"mRNA", true},
        {u"пРИВЕТ", true},
        // Words, sentence marks, abbreviations and the shapes other stages fix.
        {u"слово", false},
        {u"слово.", false},
        {u"т.е.", false},
        {u"e.g.", false},
        {u"и.т.д.", false},
        {u"слово.Слово", false},
        {u"слово,слово", false},
        {u"5ый", false},
        {u"10-ти", false},
        {u"ПРивет", false},
        {u"NP-complete", false},
        {u"кто-то", false},
        {u"(тлф)", false},
        {u"", false},
        {u"-", false},
        {u"don't", false},
    };
    for (const auto& c : cases) EXPECT_EQ(WordCorrector::isLiteralToken(c.token), c.literal) << utf8(c.token);
}

TEST(LiteralTokens, Acronyms) {
    const struct {
        std::u16string_view word;
        bool acronym;
    } cases[] = {
        {u"СНИЛС", true},
        {u"ОГРН", true},
        {u"README", true},
        {u"NFS", true},
        {u"Я", true},
        {u"ABCDEFG", false},  // seven capitals: a shouted word the spell checker may judge
        {u"Снилс", false},
        {u"readme", false},
        {u"", false},
        {u"123", false},
        // Case and plural endings after two capitals or more.
        {u"СНИЛСа", true},
        {u"ВУЗе", true},
        {u"ОГРНом", true},
        {u"APIs", true},
        {u"CEOs", true},
        {u"Ids", false},
        {u"СНИЛСами", true},
        {u"СНИЛСовский", false},  // an ending that long makes a word of its own
        {u"ABCDEFGs", false},
    };
    for (const auto& c : cases) EXPECT_EQ(WordCorrector::isAcronym(c.word), c.acronym) << utf8(c.word);
}

TEST(LiteralTokens, WordsWithADigitKeepTheirSpelling) {
    const struct {
        std::u16string_view word;
        bool kept;
    } cases[] = {
        {u"utf-8", true}, {u"COVID-19", true}, {u"Ту-154", true}, {u"2х", true},
        {u"ОГРН", true},  {u"слово", false},   {u"utf", false},
    };
    for (const auto& c : cases) EXPECT_EQ(WordCorrector::keepsItsSpelling(c.word), c.kept) << utf8(c.word);
}

}  // namespace
}  // namespace tekstush
