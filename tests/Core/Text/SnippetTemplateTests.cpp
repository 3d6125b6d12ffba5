/*
 * Checks how text with tokens in braces is split into literal and token segments, and how those
 * are rendered with values from a context. Parsing yields nothing when the text holds neither a
 * known token nor an escaped one, so plain text never becomes a template. Rendering joins the
 * segments and reports where the caret belongs, counted from the end. The date, time zone and
 * identifiers come from the context, which keeps the results fixed.
 */
#include "Core/Text/SnippetTemplate.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using Token = SnippetTemplate::Token;
using Kind = Token::Kind;
using Segments = std::vector<SnippetTemplate::Segment>;

Token tok(Kind kind, std::optional<std::u16string> format = std::nullopt, std::u16string name = {}) {
    return Token{kind, std::move(format), std::move(name)};
}
SnippetTemplate::Segment lit(std::u16string text) {
    return text;
}

TEST(SnippetTemplate, Parsing) {
    // Names match in either language, in any case and with spaces around them. A dollar sign
    // directly before the brace turns the token off, while a backslash makes it literal and
    // disappears. A format runs from the first colon to the brace and keeps its spaces, but a
    // blank one counts as none. Tokens that take no argument are refused if they have a colon, and
    // a line break inside the braces also prevents a match.
    const struct {
        std::u16string text;
        std::optional<Segments> segments;
    } cases[] = {
        {u"Hello, world", std::nullopt},
        {u"{foo}", std::nullopt},
        {u"", std::nullopt},
        {u"{date}", Segments{tok(Kind::date)}},
        {u"Сегодня {ДАТА}.", Segments{lit(u"Сегодня "), tok(Kind::date), lit(u".")}},
        {u"${date}", std::nullopt},
        {u"cost: $ {date}", Segments{lit(u"cost: $ "), tok(Kind::date)}},
        {u"\\{date}", Segments{lit(u"{date}")}},
        {u"\\{date} {date}", Segments{lit(u"{date} "), tok(Kind::date)}},
        {u"\\{foo}", std::nullopt},
        {u"a\\b {uuid}", Segments{lit(u"a\\b "), tok(Kind::uuid)}},
        {u"{ Дата : dd.MM }", Segments{tok(Kind::date, u" dd.MM ")}},
        {u"{date:}", Segments{tok(Kind::date)}},
        {u"{date:   }", Segments{tok(Kind::date)}},
        {u"{время:HH:mm:ss}", Segments{tok(Kind::date, u"HH:mm:ss")}},
        {u"{time}{\tTIME }", Segments{tok(Kind::time), tok(Kind::time)}},
        {u"{datetime:}", std::nullopt},
        {u"{uuid:x}", std::nullopt},
        {u"{датавремя}{день}{буфер}{выделение}{курсор}",
         Segments{tok(Kind::dateTime), tok(Kind::weekday), tok(Kind::clipboard), tok(Kind::selection),
                  tok(Kind::cursor)}},
        {u"{input}", Segments{tok(Kind::input, std::nullopt, u"Текст")}},
        {u"{ввод:}", Segments{tok(Kind::input, std::nullopt, u"Текст")}},
        {u"{input:  }", Segments{tok(Kind::input, std::nullopt, u"Текст")}},
        {u"{ввод: Имя }", Segments{tok(Kind::input, std::nullopt, u"Имя")}},
        {u"{a{date}}", Segments{lit(u"{a"), tok(Kind::date), lit(u"}")}},
        {u"{date\n}", std::nullopt},
        {u"{date\r\n}", std::nullopt},
        {u"{" + std::u16string(120 - 6, u' ') + u"date: }", Segments{tok(Kind::date)}},  // a body of 120
        {u"{" + std::u16string(121 - 6, u' ') + u"date: }", std::nullopt},               // and of 121
    };
    for (const auto& c : cases) {
        auto parsed = SnippetTemplate::parse(c.text);
        EXPECT_EQ(parsed.has_value(), c.segments.has_value()) << utf8(c.text);
        // A mismatch is already reported above; this guard only keeps the comparison from reading
        // an empty result.
        if (parsed && c.segments) {
            EXPECT_EQ(parsed->segments(), *c.segments) << utf8(c.text);
        }
    }
}

TEST(SnippetTemplate, InputNames) {
    auto parsed = SnippetTemplate::parse(u"{input:Имя} и {input:Имя}, {ввод} {ввод:Город} {ввод:Имя}");
    ASSERT_TRUE(parsed);
    // Names come in order of first use without repeats, and an input without a name contributes
    // the default one.
    EXPECT_EQ(parsed->inputNames(), (std::vector<std::u16string>{u"Имя", u"Текст", u"Город"}));
}

SnippetTemplate::Rendered render(std::u16string_view text, const SnippetTemplate::Context& context) {
    auto parsed = SnippetTemplate::parse(text);
    EXPECT_TRUE(parsed) << utf8(text);
    // The failed expectation doesn't end the test, so an empty result is returned in place of
    // reading a missing template.
    return parsed ? parsed->render(context) : SnippetTemplate::Rendered{};
}

TEST(SnippetTemplate, Rendering) {
    SnippetTemplate::Context context;
    context.timeZone = u"Europe/Moscow";
    context.date = Date::fromUnix(1741176000);  // 5 March 2025, 15:00 in Moscow, a Wednesday

    // The first cursor token sets the caret, with b and c after it giving 2; the second one just
    // vanishes.
    EXPECT_EQ(render(u"a{cursor}b{cursor}c", context), (SnippetTemplate::Rendered{u"abc", 2}));
    EXPECT_EQ(render(u"{курсор}", context), (SnippetTemplate::Rendered{u"", 0}));
    EXPECT_EQ(render(u"({курсор})", context), (SnippetTemplate::Rendered{u"()", 1}));
    // The four are the letter with its combining mark, the space, the next letter, and the line
    // break pair counted as one.
    EXPECT_EQ(render(u"{курсор}й\u0306 ё\r\n", context).caretOffsetFromEnd, 4u);  // characters, not units
    // Values that the context lacks render as nothing, and the token itself doesn't stay in the
    // text.
    EXPECT_EQ(render(u"{буфер}{выделение}{input}", context).text, u"");
    EXPECT_EQ(render(u"\\{date}", context).text, u"{date}");

    EXPECT_EQ(render(u"{дата}", context).text, u"05.03.2025");
    EXPECT_EQ(render(u"{день}", context).text, u"среда");
    EXPECT_EQ(render(u"{time} {датавремя}", context).text, u"15:00 05.03.2025 15:00");
    EXPECT_EQ(render(u"{дата: d MMMM}", context).text, u" 5 марта");
    context.timeZone = u"America/Los_Angeles";
    // The instant is unchanged: 15:00 in Moscow is 12:00 UTC, which is 04:00 in Los Angeles on
    // that date.
    EXPECT_EQ(render(u"{дата} {время}", context).text, u"05.03.2025 04:00");

    context.clipboard = u"из буфера";
    context.selection = u"выделено";
    context.inputs = {{u"Имя", u"Анна"}, {u"Текст", u"т"}};
    // The unnamed input is looked up under its default name and finds a value, while the city has
    // none and leaves the end empty.
    EXPECT_EQ(render(u"{буфер}|{выделение}|{ввод:Имя}|{input}|{ввод:Город}", context).text,
              u"из буфера|выделено|Анна|т|");

    int calls = 0;
    context.makeUUID = [&] {
        UUID uuid;
        // Numbering the last byte shows that the generator runs once for each token, from left to
        // right, and that one value isn't reused.
        uuid.bytes[15] = static_cast<std::uint8_t>(++calls);
        return uuid;
    };
    EXPECT_EQ(render(u"{uuid} {UUID}", context).text,
              u"00000000-0000-0000-0000-000000000001 00000000-0000-0000-0000-000000000002");
}

}  // namespace
}  // namespace tekstush
