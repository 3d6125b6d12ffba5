/*
 * Table tests for the word helpers: splitting off surrounding marks, telling the language,
 * carrying letter case over and spotting the end of a sentence. The functions keep no state
 * between calls, so each row stands alone. The split into prefix, letter core and suffix explains
 * many of the other results, since quotes, digits and brackets around a word are passed over when
 * its letters are judged.
 */
#include "Core/Keyboard/WordFunctions.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using WordCorrector::WordSplit;

// The core runs from the first letter to the last, so an inner hyphen or dot stays in it: "«т.е.»"
// gives "т.е" and leaves ".»" behind. Without letters the whole word becomes the prefix.
TEST(WordFunctions, SplitFindsTheLetterCore) {
    const struct {
        std::u16string word;
        WordSplit expected;
    } cases[] = {
        {u"(тлф)", {u"(", u"тлф", u")"}},
        {u"--", {u"--", u"", u""}},
        {u"по-моему,", {u"", u"по-моему", u","}},
        {u"«т.е.»", {u"«", u"т.е", u".»"}},
        {u"слово", {u"", u"слово", u""}},
        {u"2023г.", {u"2023", u"г", u"."}},
        {u"е\u0308ж!", {u"", u"е\u0308ж", u"!"}},  // a combining mark stays with its letter
        {u"", {u"", u"", u""}},
    };
    for (const auto& c : cases) EXPECT_EQ(WordCorrector::split(c.word), c.expected) << utf8(c.word);
}

// Digits and marks are ignored, but one letter outside the two alphabets, such as "ß", leaves the
// word without a language.
TEST(WordFunctions, LanguageNeedsOneAlphabetOfSingleScalarLetters) {
    const struct {
        std::u16string word;
        std::optional<LayoutLanguage> expected;
    } cases[] = {
        {u"hello", LayoutLanguage::english},
        {u"«ёж»", LayoutLanguage::russian},
        {u"ok-123", LayoutLanguage::english},
        {u"прив\u0435t", std::nullopt},  // Latin and Cyrillic letters mixed
        {u"123", std::nullopt},
        {u"е\u0308ж", std::nullopt},  // a letter of two scalars
        {u"straße", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(WordCorrector::language(c.word), c.expected) << utf8(c.word);
}

// Two or more capitals and nothing else make the target all capitals; a capital initial followed
// by lower case, or a lone capital, raises only the first letter. Other mixtures, such as "тЛф" or
// "ДоМ", leave the target as it is.
TEST(WordFunctions, ApplyingCaseCarriesTheTypedCaseOver) {
    const struct {
        std::u16string source, target, expected;
    } cases[] = {
        {u"ТЛФ", u"телефон", u"ТЕЛЕФОН"},
        {u"Тлф", u"телефон", u"Телефон"},
        {u"тЛф", u"телефон", u"телефон"},
        {u"тлф", u"Телефон", u"Телефон"},  // lower case leaves the target alone
        {u"Я", u"мне", u"Мне"},            // one capital letter is a capital initial
        {u"I", u"me", u"Me"},
        {u"(ТЛФ)", u"телефон", u"ТЕЛЕФОН"},  // only letters count
        {u"Тлф", u"«телефон»", u"«Телефон»"},
        {u"12", u"телефон", u"телефон"},
        {u"ТЛФ", u"123", u"123"},
        {u"ДоМ", u"дом", u"дом"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WordCorrector::applyingCase(c.source, c.target), c.expected)
            << utf8(c.source) << " " << utf8(c.target);
}

TEST(WordFunctions, CapitalizingFirstLetter) {
    EXPECT_EQ(WordCorrector::capitalizingFirstLetter(u"слово"), u"Слово");
    EXPECT_EQ(WordCorrector::capitalizingFirstLetter(u"«ёж»"), u"«Ёж»");
    // An empty result means there is nothing to change: the first letter is already a capital, or
    // there is no letter.
    EXPECT_EQ(WordCorrector::capitalizingFirstLetter(u"Слово"), std::nullopt);
    EXPECT_EQ(WordCorrector::capitalizingFirstLetter(u"123"), std::nullopt);
    EXPECT_EQ(WordCorrector::capitalizingFirstLetter(u"ßtraße"), std::nullopt);  // its capital is two letters
}

// Closing quotes and brackets are skipped to find the mark before them, so "слово?»" ends a
// sentence. A full stop is doubted after an abbreviation in either case, a single letter or a
// dotted core; "!" is not, hence "руб!" is true. With no previous word the answer is false.
TEST(WordFunctions, StartsSentence) {
    const struct {
        std::optional<std::u16string_view> previous;
        bool expected;
    } cases[] = {
        {std::nullopt, false}, {u"", false},       {u"слово.", true},   {u"слово!", true},
        {u"слово…", true},     {u"слово?»", true}, {u"(слово.)", true}, {u"слово.\u201D", true},
        {u"слово", false},     {u"слово,", false}, {u"т.е.", false},  // dotted core: an abbreviation
        {u"А.", false},                                               // an initial
        {u"руб.", false},      {u"Руб.", false},   {u"руб!", true},   // only a full stop can end an abbreviation
        {u"Mr.", false},       {u"».", false},                        // no core at all
        {u"»)", false},                                               // nothing but closing marks
    };
    for (const auto& c : cases)
        EXPECT_EQ(WordCorrector::startsSentence(c.previous), c.expected) << (c.previous ? utf8(*c.previous) : "none");
}

}  // namespace
}  // namespace tekstush
