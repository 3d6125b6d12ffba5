/*
 * Gives each typography group two fixed Russian texts for the settings: a short title and a
 * subtitle made mostly of sample corrections. Both functions are switches over the enumeration
 * with no default label, so a compiler that warns about unhandled enumerators can point out a
 * group that was added without its texts. The returned views refer to string literals, which live
 * as long as the program, so a caller may keep them without copying.
 */
#include "Core/Typography/Values/TypographyGroup.h"

namespace tekstush {

std::u16string_view title(TypographyGroup group) {
    switch (group) {
        case TypographyGroup::nbsp:
            return u"Неразрывные пробелы";
        case TypographyGroup::punctuation:
            return u"Кавычки и пунктуация";
        case TypographyGroup::dash:
            return u"Тире и дефис";
        case TypographyGroup::space:
            return u"Пробелы";
        case TypographyGroup::symbols:
            return u"Символы";
        case TypographyGroup::number:
            return u"Числа";
        case TypographyGroup::date:
            return u"Даты";
        case TypographyGroup::money:
            return u"Деньги";
        // The group stored as "other" appears to the user as telephone numbers. Rewording a title
        // never touches the stored name, which comes from typographyGroupNames.
        case TypographyGroup::other:
            return u"Телефоны";
        case TypographyGroup::typo:
            return u"Латиница в русских словах";
    }
    // Reached only by a value outside the named enumerators, for example one cast from an integer;
    // the result is then an empty view.
    return {};
}

std::u16string_view subtitle(TypographyGroup group) {
    switch (group) {
        case TypographyGroup::nbsp:
            return u"Короткие слова, инициалы, сокращения и числа не отрываются переносом строки: «в доме», "
                   u"«А. С. Пушкин», «т. д.», «5 км», «№ 5»";
        case TypographyGroup::punctuation:
            return u"«Ёлочки», внутри — „лапки“, в английском — “curly”. «...» → «…», «!?» → «?!», апостроф, "
                   u"без «,,» и «??»";
        case TypographyGroup::dash:
            return u"«слово - слово» → «слово — слово», «1941-1945 гг.» → «1941–1945 гг.», «из за» → «из-за», "
                   u"«кто то» → «кто-то»";
        case TypographyGroup::space:
            return u"Лишние и недостающие пробелы у знаков препинания и скобок, двойные пробелы, пустые строки "
                   u"подряд, табуляция";
        case TypographyGroup::symbols:
            return u"«(c)» → «©», «(tm)» → «™», «->» → «→», «20C» → «20 °C»";
        case TypographyGroup::number:
            return u"«1/2» → «½», «10x20» → «10×20», «!=» → «≠», «+-» → «±», «5-ый» → «5-й», «3.5%» → «3,5%»";
        case TypographyGroup::date:
            return u"«2024-01-15» → «15.01.2024», день недели после даты — со строчной буквы";
        case TypographyGroup::money:
            return u"Валюта после суммы";
        case TypographyGroup::other:
            return u"Российские номера по блокам: «+7 495 1234567» → «+7 495 123-45-67»";
        case TypographyGroup::typo:
            return u"Латинские буквы-двойники в русском слове становятся русскими: на вид «Pусский» с латинской «P» "
                   u"не отличить, но поиск такое слово не найдёт";
    }
    // As in title, a value outside the enumeration gives an empty view.
    return {};
}

}  // namespace tekstush
