/*
 * Pins how ru/other/phone-number groups digits, first by running the rule alone over a table of
 * texts, then inside a Typography engine, where the order of the locales and markup around the
 * number also count. Rows whose input and expected text are the same show where the rule must hold
 * back.
 */
#include "RuleCases.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using testing::expectRuleCases;

TEST(PhoneNumberRule, WritesRussianNumbersInTheHouseStyle) {
    // Digits pair up from the right, so 1234567 becomes 123-45-67 and 12345 becomes 1-23-45. The
    // text before a number matters: 1234567 is regrouped after "Телефон" but not after "стел.",
    // where a letter precedes the label. A foreign number just loses its spaces, and the short
    // 12-34 stays.
    expectRuleCases({
        {"ru/other/phone-number", u"+7 495 123-45-67", u"+7·495·123-45-67"},
        {"ru/other/phone-number", u"+7 (812) 123 45 67", u"+7·(812)·123-45-67"},
        {"ru/other/phone-number", u"Звоните: +7 (812) 123 45 67, +7 916 123 45 67; или",
         u"Звоните: +7·(812)·123-45-67, +7·916·123-45-67; или"},
        {"ru/other/phone-number", u"тел. 8 812 123 45 67", u"тел. 8·(812)·123-45-67"},
        {"ru/other/phone-number", u"моб. 89161234567", u"моб. 8·916·123-45-67"},
        {"ru/other/phone-number", u"факс 8 (3812) 12-34-56", u"факс 8·(38-12)·12-34-56"},
        {"ru/other/phone-number", u"тел. 1234567890", u"тел. (123-45)·6-78-90"},
        {"ru/other/phone-number", u"тел.: +44 20 7946 0958", u"тел.: +442079460958"},
        {"ru/other/phone-number", u"тел. 12-34", u"тел. 12-34"},
        {"ru/other/phone-number", u"+7 495 123-45-67.", u"+7 495 123-45-67."},
        {"ru/other/phone-number", u"Телефон 1234567 и ☎ 12345", u"Телефон 123-45-67 и ☎ 1-23-45"},
        {"ru/other/phone-number", u"📞 8 (391) 31 5 12 34", u"📞 8·(391-31)·5-12-34"},
        {"ru/other/phone-number", u"телефон 8 (383612) 1 23 45", u"телефон 8·(38-36-12)·1-23-45"},
        {"ru/other/phone-number", u"тел. 8 4154451 123", u"тел. 8·(4154451)·1-23"},
        {"ru/other/phone-number", u"Сотовый: 8 (999) 1112233", u"Сотовый: 8·999·111-22-33"},
        {"ru/other/phone-number", u"тел. 8 (001) 1112233", u"тел. 8·(001-11)·1-22-33"},
        // A code that takes all of the subscriber part leaves a lone digit without a hyphen.
        {"ru/other/phone-number", u"тел. +7 41544513 9", u"тел. +7·(41544513)·9"},
        {"ru/other/phone-number", u"стел. 1234567", u"стел. 1234567"},
    });
}

TEST(PhoneNumberRule, RunsOnlyForRussianTexts) {
    Typography engine({TypographyLocale::english, TypographyLocale::russian});
    engine.enabledRules = {"ru/other/phone-number"};
    // English comes first here, so the rule stays off although Russian is the second locale;
    // swapping the two below turns it on.
    EXPECT_EQ(utf8(engine.execute(u"Call +7 495 123-45-67")), "Call +7 495 123-45-67");
    engine.locales = {TypographyLocale::russian, TypographyLocale::english};
    // The tags touch the digits on both sides and must not stop the match.
    EXPECT_EQ(utf8(engine.execute(u"<b>+7 495 123-45-67</b>")), "<b>+7\u00A0495\u00A0123-45-67</b>");
}

}  // namespace
}  // namespace tekstush
