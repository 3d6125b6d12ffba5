/*
 * Fixes the remaining Russian rules in two tables: no-break spaces that keep short words with
 * their neighbours, then punctuation, plain spaces, symbols, stress marks and letters typed in the
 * wrong layout. The rules run one at a time, so a row shows the work of its own rule and not the
 * final text of an engine run. Rows that expect no change mark the limits of a match and matter as
 * much as the others.
 */
#include "RuleCases.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using testing::expectRuleCases;

// Binding a space is often half of the work, since many rules also put the abbreviation into one
// form: "з.ы." and "p.s.:" both become "P.·S.", "г.г." becomes "гг.", "XIX в" gains its full stop
// and "m2" written in Cyrillic gains a real ². The number sign takes a narrow no-break space where
// the other rules take a full one.
TEST(RussianNbspRules, BindAbbreviationsInitialsUnitsAndParticles) {
    // Some rules loosen a space too: "текст·см. рис." gets a plain space before "см." and
    // "5км·дальше" one after the unit, so the line can break there. The character before a match
    // counts: 12023 г. has a digit too many, СИ.О. has a letter before the initials, and P.S. is
    // left alone after other text. Dotted names such as дд.мм.гггг or мы.рф. must not be split
    // like "т.д.", and "2 г. Москва" keeps its space while "в г. Тверь" is bound.
    expectRuleCases({
        {"ru/nbsp/year", u"в 2023 г.", u"в 2023·г."},
        {"ru/nbsp/year", u"2023г, и 2024 г\n", u"2023·г, и 2024·г\n"},
        {"ru/nbsp/year", u"12023 г. и 2023 год", u"12023 г. и 2023 год"},
        {"ru/nbsp/see", u"см. рис", u"см.·рис"},
        {"ru/nbsp/see", u"См.стр", u"См.·стр"},
        {"ru/nbsp/see", u"текст·см. рис.", u"текст см.·рис."},
        {"ru/nbsp/see", u"им. Ленина,", u"им.·Ленина,"},
        {"ru/nbsp/see", u"(им. Ленина)", u"(им. Ленина)"},
        {"ru/nbsp/rubleKopek", u"100 руб. и 5коп.", u"100·руб. и 5·коп."},
        {"ru/nbsp/ps", u"P.S. Привет", u"P.·S. Привет"},
        {"ru/nbsp/ps", u"p.s.: ура", u"P.·S. ура"},
        {"ru/nbsp/ps", u"з.ы. ура", u"P.·S. ура"},
        {"ru/nbsp/ps", u"P.P.S. ура", u"P.·P.·S. ура"},
        {"ru/nbsp/ps", u"Конец. P.S.", u"Конец. P.S."},
        {"ru/nbsp/page", u"стр. 5", u"стр.·5"},
        {"ru/nbsp/page", u"Гл.  10.", u"Гл.·10."},
        {"ru/nbsp/page", u"(рис.3) и c.15 и ст.5а и рис.2.", u"(рис.3) и c.·15 и ст.5а и рис.·2."},
        // The class of letters before the abbreviation runs from the Latin a, so it takes in « as well.
        {"ru/nbsp/ooo", u"ООО Ромашка и «ЗАО Лютик» и (НИИ Химии)", u"ООО·Ромашка и «ЗАО Лютик» и (НИИ·Химии)"},
        {"ru/nbsp/ooo", u"ТОООО Ромашка", u"ТОООО Ромашка"},
        {"ru/nbsp/mln", u"5 млн и 5млрд. и 7 ТЫС", u"5·млн и 5·млрд. и 7·ТЫС"},
        {"ru/nbsp/mln", u"5 тысяч", u"5 тысяч"},
        {"ru/nbsp/initials", u"И.О. Фамилия", u"И.·О.·Фамилия"},
        {"ru/nbsp/initials", u"И. О. Фамилия", u"И.·О.·Фамилия"},
        {"ru/nbsp/initials", u"И.О.Фамилия и «А.‿С.·Пушкин»", u"И.·О.·Фамилия и «А.·С.·Пушкин»"},
        {"ru/nbsp/initials", u"СИ.О. Фамилия", u"СИ.О. Фамилия"},
        {"ru/nbsp/dayMonth", u"5 мая, 15 Января и 5 март", u"5·мая, 15·Января и 5·март"},
        {"ru/nbsp/dayMonth", u"5 марок", u"5·марок"},
        {"ru/nbsp/centuries", u"XIX в.", u"XIX·в."},
        {"ru/nbsp/centuries", u"XIX в", u"XIX·в."},
        {"ru/nbsp/centuries", u"XV-XVI вв.", u"XV-XVI·вв."},
        {"ru/nbsp/centuries", u"XV–XVI в. в.", u"XV–XVI·вв."},
        {"ru/nbsp/centuries", u"в XIX веке", u"в XIX веке"},
        {"ru/nbsp/afterNumberSign", u"№ 5, №5, №·7 и № п/п", u"№‿5, №‿5, №‿7 и №‿п/п"},
        {"ru/nbsp/afterNumberSign", u"№ дома", u"№ дома"},
        {"ru/nbsp/addr", u"дом 5, кв.12, эт. -1, ул.Ленина", u"дом·5, кв.·12, эт.·-1, ул.·Ленина"},
        {"ru/nbsp/addr", u"г.Москва", u"г.·Москва"},
        {"ru/nbsp/addr", u"на 5  этаж", u"на 5·этаж"},
        {"ru/nbsp/addr", u"на 5 этаже и 2 г. Москва", u"на 5 этаже и 2 г. Москва"},
        {"ru/nbsp/addr", u"в мкр. Южный", u"в мкр.·Южный"},
        {"ru/nbsp/addr", u"мкр-н Южный, литер А, пр-т.Мира, в г. Тверь",
         u"мкр-н·Южный, литер·А, пр-т.·Мира, в г.·Тверь"},
        {"ru/nbsp/abbr", u"и т.д. и т.п.", u"и т.·д. и т.·п."},
        {"ru/nbsp/abbr", u"т. е.", u"т.·е."},
        {"ru/nbsp/abbr", u"т.е.т.д.", u"т.·е.·т.д."},
        {"ru/nbsp/abbr", u"дд.мм.гггг и на мы.рф. сайт и на ну.ру.", u"дд.мм.гггг и на мы.рф. сайт и на ну.ру."},
        {"ru/nbsp/years", u"1941-1945 гг.", u"1941-1945·гг."},
        {"ru/nbsp/years", u"1941–1945 г.г., и 1941-1945г.", u"1941–1945·гг., и 1941-1945·гг."},
        {"ru/nbsp/years", u"1941-1945 гг", u"1941-1945 гг"},
        {"ru/nbsp/m", u"5 км", u"5·км"},
        {"ru/nbsp/m", u"100 м2.", u"100·м²."},
        {"ru/nbsp/m", u"(10mm)", u"(10·mm)"},
        {"ru/nbsp/m", u"5км·дальше и 3 см³", u"5·км дальше и 3·см³"},
        {"ru/nbsp/m", u"5 метров", u"5 метров"},
        {"ru/nbsp/beforeParticle", u"Пришёл бы, но", u"Пришёл·бы, но"},
        {"ru/nbsp/beforeParticle", u"Он же сказал", u"Он·же сказал"},
        {"ru/nbsp/beforeParticle", u"Он·ли сказал? Да ли?", u"Он·ли сказал? Да·ли?"},
        {"ru/nbsp/beforeParticle", u"Он жена", u"Он жена"},
    });
}

TEST(RussianRules, PunctuationSpacesSymbolsAccentAndLayout) {
    // Replaced text is not read again by the same rule, so "№№№" gives "№№" and not one sign. A
    // capital vowel marks the stress when it follows small letters: "молокО" gets a small о with
    // U+0301, but СССР and вО5 stay. A comma goes before "а" or "но" unless a comma or dash is
    // already there, and "Хотел но" stays because nothing follows. Latin lookalikes change next to
    // Cyrillic letters in the same word, so "Hello Мир" is untouched.
    expectRuleCases({
        {"ru/punctuation/hellipQuestion", u"Ну..., ладно", u"Ну… ладно"},
        {"ru/punctuation/hellipQuestion", u"Что?...", u"Что?.."},
        {"ru/punctuation/hellipQuestion", u"Что!… Да", u"Что!.. Да"},
        {"ru/punctuation/hellipQuestion", u"Что?.... Да", u"Что?.... Да"},
        {"ru/punctuation/exclamation", u"Ура!!", u"Ура!"},
        {"ru/punctuation/exclamation", u"Ура!!!!", u"Ура!!!"},
        {"ru/punctuation/exclamation", u"Ура!!! и Ура!!!!!", u"Ура!!! и Ура!!!!!"},
        {"ru/punctuation/exclamation", u"Да!!\nНет!!", u"Да!\nНет!"},
        {"ru/punctuation/ano", u"Он пришёл а она ушла", u"Он пришёл, а она ушла"},
        {"ru/punctuation/ano", u"Хотел но не смог", u"Хотел, но не смог"},
        {"ru/punctuation/ano", u"Хотел, но не смог", u"Хотел, но не смог"},
        {"ru/punctuation/ano", u"Он — а она", u"Он — а она"},
        {"ru/punctuation/ano", u"Хотел но", u"Хотел но"},
        {"ru/punctuation/ano", u"Хотел\nно\nне смог", u"Хотел,\nно\nне смог"},
        {"ru/punctuation/exclamationQuestion", u"Что!?", u"Что?!"},
        {"ru/punctuation/exclamationQuestion", u"Что!?!", u"Что?!!"},
        {"ru/punctuation/exclamationQuestion", u"Что!??", u"Что!??"},
        {"ru/space/year", u"в 1990году", u"в 1990 году"},
        {"ru/space/year", u"1990годом,", u"1990 годом,"},
        {"ru/space/year", u"1990годы и 19годом", u"1990годы и 19годом"},
        {"ru/space/afterHellip", u"так…Потом", u"так… Потом"},
        {"ru/space/afterHellip", u"Что?..да", u"Что?.. да"},
        {"ru/space/afterHellip", u"Что!..Да и так...Вот", u"Что!.. Да и так... Вот"},
        {"ru/symbols/NN", u"№№ 5", u"№ 5"},
        {"ru/symbols/NN", u"№№№", u"№№"},
        {"ru/other/accent", u"молокО", u"молоко\u0301"},
        {"ru/other/accent", u"замОк и СССР и вО5", u"замо\u0301к и СССР и вО5"},
        {"ru/typo/switchingKeyboardLayout", u"Kошка", u"Кошка"},
        {"ru/typo/switchingKeyboardLayout", u"pаз", u"раз"},
        {"ru/typo/switchingKeyboardLayout", u"Hello Мир", u"Hello Мир"},
        {"ru/typo/switchingKeyboardLayout", u"XXXXкот", u"XХХХкот"},
    });
}

}  // namespace
}  // namespace tekstush
