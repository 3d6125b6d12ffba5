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
        {u"«readme.md»", true},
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
        {u"пРИВЕТ", false},  // typed with Caps Lock on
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
        {u"СНИЛС", true},  {u"ОГРН", true},     {u"README", true}, {u"NFS", true},
        {u"Я", true},      {u"ABCDEFG", false},  // seven capitals: a shouted word the spell checker may judge
        {u"Снилс", false}, {u"readme", false},  {u"", false},      {u"123", false},
    };
    for (const auto& c : cases) EXPECT_EQ(WordCorrector::isAcronym(c.word), c.acronym) << utf8(c.word);
}

}  // namespace
}  // namespace tekstush
