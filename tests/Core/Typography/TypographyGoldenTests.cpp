/*
 * Runs the default rules together over texts that mix dates, quotes, dashes, phone numbers and
 * markup, and compares whole results. One rule's output is the next one's input, so a change to a
 * rule or to the order can alter rows that seem unrelated to it.
 */
#include "RuleCases.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using testing::marked;
using testing::visible;

// Whole default runs over mixed texts: each output depends on the order of the rules as much as on the rules.
struct GoldenCase {
    std::u16string_view input;
    std::u16string_view expected;
};

// Some inputs look alike and need different results. The spaced hyphen in "кино - фильм" becomes a
// dash with a no-break space before it, but in "XIX - XX вв." it joins a range and loses its
// spaces. In "3.5 % ," the decimal point and both spaces change, giving "3,5%,".
const std::vector<GoldenCase> corpus = {
    {u"Вчера , 15 мая 2023 г., мы ходили в кино - фильм \"Война и мир\" был хорош... Правда ли это ? Да !! Встреча с "
     u"10:00-12:00 в пн .",
     u"Вчера, 15·мая 2023·г., мы·ходили в·кино·— фильм «Война и·мир» был хорош… Правда·ли это? Да! Встреча "
     u"с·10:00–12:00 в·пн."},
    {u"<p>Подробности на сайте https://example.org/news?id=5 - там \"всё\" есть.</p>\n<p>Тел. 8 812 123 45 67 , факс "
     u"+7 495 123-45-67</p>",
     u"<p>Подробности на·сайте https://example.org/news?id=5·— там «всё» есть.</p>\n<p>Тел. 8·(812)·123-45-67, факс "
     u"+7·495·123-45-67</p>"},
    {u"Адрес: г.Москва, ул.Ленина, д.5, кв.12. Директор ООО \"Ромашка\" И.О.Петров (см. стр. 5 и т.д.).",
     u"Адрес: г.·Москва, ул.·Ленина, д.·5, кв.·12. Директор ООО·«Ромашка» И.·О.·Петров (см.·стр.·5 и·т.·д.)."},
    {u"В 1990году цена выросла на 3.5 % , т.е. до 12000 руб. 5-ого числа ; площадь 100 м2 и 5 км пути. №№ 5 и § 3.",
     u"В·1990 году цена выросла на·3,5%, т.·е. до·12000·руб. 5-го числа; площадь 100·м² и·5·км пути. №‿5 и·§‿3."},
    {u"- Привет, - сказал он. - Как дела?\n\n\n\n- Хорошо!? А ты как то справляешься?",
     u"—·Привет,·— сказал он. —·Как·дела?\n\n—·Хорошо?! А·ты·как-то справляешься?"},
    {u"He said \"hello\" -- and left... It's 5 x 10 (c) 2024 ; see http://example.com/a-b . Temperature 25 C, a != b, "
     u"1/2 cup.",
     u"He·said “hello”·— and·left… It’s 5×10 © 2024; see http://example.com/a-b. Temperature 25˙°C, a·≠ b, ½ cup."},
    {u"<h1>Title - \"Quoted\"</h1>\n<p>Text with <a href=\"https://example.org/\">\"link\"</a> and <code>x -- y "
     u"\"z\"</code>.</p>",
     u"<h1>Title·— “Quoted”</h1>\n<p>Text with “<a href=\"https://example.org/\">link</a>” and·<code>x -- y "
     u"\"z\"</code>.</p>"},
    {u"Пишите на mail@example.org &mdash; ответим в течение 10-12 мая. Цена: 1 000 000 руб. (без НДС).",
     u"Пишите на·mail@example.org &mdash; ответим в·течение 10–12·мая. Цена: 1 000 000·руб. (без·НДС)."},
    {u"Call me at 10:00 - 12:00 on 2023-12-31 ,or e-mail... Price: $100 !",
     u"Call me·at·10:00·— 12:00 on·2023-12-31, or·e-mail… Price: $100!"},
    {u"<blockquote>&laquo;Текст&raquo; и \"цитата \"внутри\" цитаты\" - здесь довольно много русских слов</blockquote>",
     u"<blockquote>&laquo;Текст&raquo; и·«цитата „внутри“ цитаты»·— здесь довольно много русских слов</blockquote>"},
    {u"<p>Война шла в 1941-1945 гг., а мы тогда читали по вечерам <a href=\"http://example.org/book\">\"Книгу\"</a> "
     u"!</p>",
     u"<p>Война шла в·1941–1945·гг., а·мы·тогда читали по·вечерам «<a "
     u"href=\"http://example.org/book\">Книгу</a>»!</p>"},
    {u"Price -> $100 (tm) ,1/4 off!!! Don't   wait ;call +7 495 123-45-67 now",
     u"Price → $100 ™, ¼ off!!! Don’t wait; call +7 495 123-45-67 now"},
    {u"\uFEFF  В XIX - XX вв. (1801-1999 гг.) Kошка жила в доме 5 , т. е. из за угла.\t\n",
     u"В·XIX–XX вв. (1801–1999 гг.) Кошка жила в·доме 5, т.·е. из-за угла."},
};

TEST(TypographyGolden, DefaultRunsOverMixedTexts) {
    for (const GoldenCase& c : corpus) {
        // The table writes no-break spaces as signs that can be seen. marked() puts the real
        // characters in their place for the run, and visible() turns them back on both sides, so a
        // mismatch can be read in the output.
        const std::u16string input = marked(c.input);
        // The locale comes from the letters of each text and decides results: "+7 495 123-45-67"
        // is bound with no-break spaces in the Russian row and left as it is in the English one.
        const std::u16string output = Typography(typographyLocales(input)).execute(input);
        EXPECT_EQ(visible(output), visible(marked(c.expected))) << utf8(c.input);
    }
}

}  // namespace
}  // namespace tekstush
