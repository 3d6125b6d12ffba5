/*
 * Fixes what the Russian dash, number, date and money rules write, in two tables. Each row runs a
 * single rule with Russian as the primary locale, so no row relies on another rule having run
 * before it. Many rows pair a text that must change with a close neighbour that must not, and a
 * widened match shows up in the neighbour.
 */
#include "RuleCases.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using testing::expectRuleCases;

// The kind of dash follows its role: an em dash between words, an en dash without spaces in
// ranges, a hyphen before particles. In ru/dash/main the no-break space stands before the dash,
// but in direct speech that opens a line or follows a full stop it stands after it, so the dash
// stays with the speech.
TEST(RussianDashRules, DashesBetweenWordsAndInRanges) {
    // Ranges are checked by value as well as by shape. Years must rise, so 1941-1945 changes while
    // 1945-1941 and 1945-1945 stay; 10:60 is no time, 40-42 are no days, and 1961-1970-е does not
    // start on a round decade. Neighbouring rules share the work: "как то" is left alone by
    // ru/dash/to and joined by ru/dash/kakto. Capitals are not treated alike either: "Как то" is
    // joined, but ru/dash/taki leaves "Всё таки".
    expectRuleCases({
        {"ru/dash/main", u"Москва - столица", u"Москва·— столица"},
        {"ru/dash/main", u"Москва -- столица и a ‒·b и конец –\nдальше", u"Москва·— столица и a·—·b и конец·—\nдальше"},
        {"ru/dash/main", u"из-за и -5 и a -b", u"из-за и -5 и a -b"},
        {"ru/dash/years", u"в 1941-1945 гг.", u"в 1941–1945 гг."},
        {"ru/dash/years", u"в 1941 - 1945 гг.", u"в 1941–1945 гг."},
        {"ru/dash/years", u"1945-1941 гг. и 1945-1945 г. и 1941-1945 годы и 11941-1945 г.",
         u"1945-1941 гг. и 1945-1945 г. и 1941–1945 годы и 11941-1945 г."},
        {"ru/dash/years", u"1941-1945 лет", u"1941-1945 лет"},
        {"ru/dash/weekday", u"понедельник - пятница и Суббота—воскресенье",
         u"понедельник–пятница и Суббота–воскресенье"},
        {"ru/dash/kakto", u"как то раз", u"как-то раз"},
        {"ru/dash/kakto", u"Как то. и однаждыкак то", u"Как-то. и однаждыкак то"},
        {"ru/dash/to", u"как то", u"как то"},
        {"ru/dash/to", u"где то", u"где-то"},
        {"ru/dash/to", u"Что- либо,", u"Что-либо,"},
        {"ru/dash/to", u"Как -то", u"Как-то"},
        {"ru/dash/to", u"кто - нибудь", u"кто - нибудь"},
        {"ru/dash/to", u"какую либо, чьим нибудь! нечто то", u"какую-либо, чьим-нибудь! нечто то"},
        {"ru/dash/time", u"с 10:00-12:00 и", u"с 10:00–12:00 и"},
        {"ru/dash/time", u"9:30—11:15", u"9:30–11:15"},
        {"ru/dash/time", u"a‒b и 10:60-11:00 и 1:00--2:00.", u"a‒b и 10:60-11:00 и 1:00–2:00."},
        {"ru/dash/taki", u"всё таки", u"всё-таки"},
        {"ru/dash/taki", u"так таки,", u"так-таки,"},
        {"ru/dash/taki", u"Всё таки", u"Всё таки"},
        {"ru/dash/surname", u"Москва -это", u"Москва·—это"},
        {"ru/dash/surname", u"Москва -а", u"Москва -а"},
        {"ru/dash/month", u"январь - март", u"январь–март"},
        {"ru/dash/month", u"в мае-июне", u"в мае–июне"},
        {"ru/dash/month", u"Январь—Март", u"Январь–Март"},
        {"ru/dash/koe", u"кое что", u"кое-что"},
        {"ru/dash/koe", u"Кой кого.", u"Кой-кого."},
        {"ru/dash/koe", u"кое где и какое что", u"кое-где и какое что"},
        {"ru/dash/ka", u"дай ка", u"дай-ка"},
        {"ru/dash/ka", u"смотри кась!", u"смотри-кась!"},
        {"ru/dash/ka", u"дай каша", u"дай каша"},
        {"ru/dash/izza", u"из за угла", u"из-за угла"},
        {"ru/dash/izza", u"Из за", u"Из-за"},
        {"ru/dash/izpod", u"из под стола", u"из-под стола"},
        {"ru/dash/izpod", u"низ под столом", u"низ под столом"},
        {"ru/dash/directSpeech", u"«Привет», - сказал он", u"«Привет»,·— сказал он"},
        {"ru/dash/directSpeech", u"- Привет", u"—·Привет"},
        {"ru/dash/directSpeech", u"Привет. - Ответил он.", u"Привет. —·Ответил он."},
        {"ru/dash/directSpeech", u"текст\n-- Да\n¦tf0¦— Нет", u"текст\n—·Да\n¦tf0¦—·Нет"},
        {"ru/dash/decade", u"в 1960-1970-е годы", u"в 1960–1970-е годы"},
        {"ru/dash/decade", u"в 60-70-е гг.", u"в 60–70-е гг."},
        {"ru/dash/decade", u"в 60-70-е дни и 1961-1970-е годы", u"в 60-70-е дни и 1961-1970-е годы"},
        {"ru/dash/de", u"он де знает", u"он-де знает"},
        {"ru/dash/de", u"он де Сказал", u"он де Сказал"},
        {"ru/dash/daysMonth", u"10-12 мая", u"10–12·мая"},
        {"ru/dash/daysMonth", u"с 1 - 3 июня и 40-42 мая", u"с 1 - 3 июня и 40-42 мая"},
        {"ru/dash/centuries", u"XIX - XX", u"XIX–XX"},
        {"ru/dash/centuries", u"XV—XVI", u"XV–XVI"},
    });
}

// Several of these rules move or drop characters, so the rows also pin what surrounds the match. A
// currency sign goes behind the whole amount, including grouped digits and a multiplier: "€ 5 млн"
// becomes "5·млн·€".
TEST(RussianNumberDateMoneyRules, OrdinalsCommasDatesAndMoney) {
    // The full stop of "руб." may also end the sentence. Before a capital it is kept, giving
    // "100·₽. Далее"; at the end of the text it goes; before a small letter the rule changes
    // nothing. An ordinal ending must not run on into more letters, so 5-ого is shortened and
    // 5-ойка stays. A decimal comma needs a fitting sign after the number: 3.5% changes, 1.5 м
    // does not, nor does 1.2.3%.
    expectRuleCases({
        {"ru/number/ordinals", u"5-ого 10-ый 25%-ому 5-ыми 2-ом этаже", u"5-го 10-й 25%-му 5-ми 2-м этаже"},
        {"ru/number/ordinals", u"1-ая 2-ое 3-ые 4-ым 5-ых 6-ой", u"1-я 2-е 3-е 4-м 5-х 6-й"},
        {"ru/number/ordinals", u"5-ойка и 5-ОГО и 5-ыйz", u"5-ойка и 5-ОГО и 5-ыйz"},
        {"ru/number/comma", u"рост 3.5%", u"рост 3,5%"},
        {"ru/number/comma", u"2.5 X и 25.5° и 1.5·‰", u"2,5 X и 25,5° и 1,5·‰"},
        {"ru/number/comma", u"1.5 м и ab1.5% и 1.2.3%", u"1.5 м и ab1.5% и 1.2.3%"},
        {"ru/date/weekday", u"10 Мая, Пятница", u"10 мая, пятница"},
        {"ru/date/weekday", u"1 января,понедельник", u"1 января,понедельник"},
        {"ru/date/fromISO", u"2023-12-31 и 2023.12.31", u"31.12.2023 и 31.12.2023"},
        {"ru/date/fromISO", u"12/31/2023 и 12-31-2023", u"31.12.2023 и 31.12.2023"},
        {"ru/date/fromISO", u"31/12/2023", u"12.31.2023"},
        {"ru/date/fromISO", u"12.31.2023 и 12023-12-31", u"12.31.2023 и 12023-12-31"},
        {"ru/money/ruble", u"100 руб.", u"100·₽"},
        {"ru/money/ruble", u"100 р.!", u"100·₽!"},
        {"ru/money/ruble", u"100 руб. Далее", u"100·₽. Далее"},
        {"ru/money/ruble", u"100 руб. далее", u"100 руб. далее"},
        {"ru/money/currency", u"$100", u"100·$"},
        {"ru/money/currency", u"Цена $100", u"Цена 100·$"},
        {"ru/money/currency", u"€ 5 млн", u"5·млн·€"},
        {"ru/money/currency", u"100 $", u"100·$"},
        {"ru/money/currency", u"5$", u"5·$"},
        {"ru/money/currency", u"Итого ₽1 000 000 и £2.5 тыс.",
         u"Итого 1 000 000·₽ и 2.5·тыс.·£"},
    });
}

}  // namespace
}  // namespace tekstush
