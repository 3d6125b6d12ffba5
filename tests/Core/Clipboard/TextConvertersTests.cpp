/*
 * Checks three text converters against tables of inputs and results: numbers to Russian words,
 * Cyrillic to Latin letters, and text typed in the wrong keyboard layout. Each takes UTF-16 text
 * and gives back either the converted text or nothing when it does not apply. The tables all go
 * through check(), which compares first whether there is a result and then the result itself.
 */
#include "Core/Clipboard/TextConverters.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

// An expected nullopt means that the converter declines the input; this differs from an empty
// result, which a soft sign alone gives in transliteration.
struct Case {
    std::u16string input;
    std::optional<std::u16string> expected;
};

// Takes a plain function pointer, so a converter fits here only if it needs no state and has this
// very signature. Texts are compared as UTF-8 to be readable in a failure message.
void check(const std::vector<Case>& cases, std::optional<std::u16string> (*convert)(std::u16string_view)) {
    for (const auto& c : cases) {
        auto got = convert(c.input);
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << utf8(c.input);
        // A mismatch in presence was reported just above; the texts are compared only when both
        // exist.
        if (got && c.expected) {
            EXPECT_EQ(utf8(*got), utf8(*c.expected)) << utf8(c.input);
        }
    }
}

// The limits are fifteen digits before the separator and six after it, with trailing zeros
// dropped: 3.50 is read as five tenths and 7.000 as a whole number. Spaces around the number
// survive, while a malformed group such as "1 2345" declines the whole text.
TEST(NumberWords, SpellOut) {
    // A single comma separates the fraction, so "1,234" is one and 234 thousandths; with two
    // commas they separate groups, so "1,234,567" is over a million. The words also agree in
    // gender: 21 ends in "один", but 21,5 has "одна целая".
    check(
        {
            {u"21", u"двадцать один"},
            {u"21,5", u"двадцать одна целая пять десятых"},
            {u"2.05", u"две целых пять сотых"},
            {u"0.001", u"ноль целых одна тысячная"},
            {u"0.000001", u"ноль целых одна миллионная"},
            {u"1.0000001", std::nullopt},
            {u"3.50", u"три целых пять десятых"},
            {u"7.000", u"семь"},
            {u"11.11", u"одиннадцать целых одиннадцать сотых"},
            {u"1 000 000", u"один миллион"},
            {u"1\u00A0000\u00A0000", u"один миллион"},
            {u"1\u202F000", u"одна тысяча"},
            {u"2000", u"две тысячи"},
            {u"5000", u"пять тысяч"},
            {u"11000", u"одиннадцать тысяч"},
            {u"21000", u"двадцать одна тысяча"},
            {u"1001", u"одна тысяча один"},
            {u"1000000000000", u"один триллион"},
            {u"2002002", u"два миллиона две тысячи два"},
            {u"999999999999999",
             u"девятьсот девяносто девять триллионов девятьсот девяносто девять миллиардов девятьсот девяносто "
             u"девять миллионов девятьсот девяносто девять тысяч девятьсот девяносто девять"},
            {u"1000000000000000", std::nullopt},
            {u"-5", u"минус пять"},
            {u"\u22125", u"минус пять"},
            {u"-0", u"ноль"},
            {u"-0,00", u"ноль"},
            {u"-0,5", u"минус ноль целых пять десятых"},
            {u"0", u"ноль"},
            {u"+5", std::nullopt},
            {u"007", std::nullopt},
            {u"0 123", std::nullopt},
            {u"5 apples", std::nullopt},
            {u"1.2.3", std::nullopt},
            {u"  42\n", u"  сорок два\n"},
            {u"", std::nullopt},
            {u" \n", std::nullopt},
            {u"1,234", u"одна целая двести тридцать четыре тысячных"},
            {u"1,234,567", u"один миллион двести тридцать четыре тысячи пятьсот шестьдесят семь"},
            {u"1,234,567.25",
             u"один миллион двести тридцать четыре тысячи пятьсот шестьдесят семь целых двадцать "
             u"пять сотых"},
            {u"1,234,567,8", std::nullopt},
            {u"1 2345", std::nullopt},
            {u"1234 567", std::nullopt},
            {u"12,", std::nullopt},
            {u"١٢", std::nullopt},
            {u"0.123456", u"ноль целых сто двадцать три тысячи четыреста пятьдесят шесть миллионных"},
        },
        NumberWords::spellOut);
}

TEST(NumberWords, CardinalBeyondFifteenDigits) {
    // Reached only by callers other than the parser: the count of trillions is spelled whole.
    EXPECT_EQ(utf8(NumberWords::cardinal(2'000'000'000'000'000ULL, false)), "две тысячи триллионов");
}

// A letter that becomes several takes its case from its neighbours: "Ж" alone gives "Zh", but "ЁЖ"
// gives "EZH" and "ДЖ." gives "DZH.". Text without a letter to convert, such as "Hello", is
// declined.
TEST(Transliteration, PassportRules) {
    check(
        {
            {u"Москва", u"Moskva"},
            {u"Юрий", u"Iurii"},
            {u"Подъезд", u"Podieezd"},
            {u"ЁЖ", u"EZH"},
            {u"Hello", std::nullopt},
            {u"Мир!", u"Mir!"},
            {u"ь", u""},
            {u"Щука", u"Shchuka"},
            {u"ЩИ", u"SHCHI"},
            {u"Ж", u"Zh"},
            {u"ДЖ.", u"DZH."},
            {u"Ж-м", u"Zh-m"},
            {u"ЦЕХ 5", u"TSEKH 5"},
            {u"Київ", u"Kiїv"},  // Ukrainian і and ї pass through
            {u"И\u0306", u"I"},  // decomposed Й
            {u"", std::nullopt},
        },
        Transliteration::latin);
}

// The keys are converted, not just the letters, so the comma in "ghbdtn, vbh!" becomes "б" and the
// question mark in "Ntcn?" a comma. One direction is chosen for the whole text: in "ab вг" the
// Latin part changes and the Cyrillic part stays.
TEST(KeyboardLayoutSwitch, Convert) {
    check(
        {
            {u"ghbdtn", u"привет"},
            {u"Ghbdtn", u"Привет"},
            {u"руддщ", u"hello"},
            {u"ghbdtn, vbh!", u"приветб мир!"},
            {u"12345", std::nullopt},
            {u"ab вг", u"фи вг"},
            {u"`~@#$^&", std::nullopt},  // no letters
            {u"Ntcn?", u"Тест,"},
            {u"ЁЖ", u"~:"},
            {u"", std::nullopt},
        },
        KeyboardLayoutSwitch::convert);
}

}  // namespace
}  // namespace tekstush
