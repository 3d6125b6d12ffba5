#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>
#include <unicode/unistr.h>

using namespace tekstush;

TEST(Text, Utf8RoundTripKeepsSupplementaryCharacters) {
    const std::string source = "Ёж 🦔 e\xCC\x81";
    const std::u16string wide = utf16(source);
    EXPECT_EQ(wide.size(), 8u);  // Ё ж space, surrogate pair, space, e, combining acute
    EXPECT_EQ(utf8(wide), source);
}

// The conversions read and write as ICU does, on every kind of sequence, well-formed or not.
TEST(Text, ConversionsAgreeWithIcu) {
    const std::string bytes[] = {
        "",
        "plain ASCII longer than one word of eight",
        "Ёж 🦔 e\xCC\x81 \xF4\x8F\xBF\xBF \xEF\xBF\xBF \xE0\xA0\x80 \xF0\x90\x80\x80",
        "\xC0\xAF overlong",
        "\xE0\x80\xAF overlong three",
        "\xED\xA0\x80 encoded surrogate",
        "\xF4\x90\x80\x80 past the last code point",
        "\xF8\x88\x80\x80\x80 five bytes",
        "cut \xD0",
        "cut three \xE2\x82",
        "\x80 lone continuation",
        "\xFF\xFE",
        std::string("nul \0 inside", 13),
    };
    for (const auto& source : bytes) {
        const icu::UnicodeString icu =
            icu::UnicodeString::fromUTF8(icu::StringPiece(source.data(), static_cast<int32_t>(source.size())));
        const std::u16string expected(icu.getBuffer(), static_cast<std::size_t>(icu.length()));
        EXPECT_EQ(utf16(source), expected) << source;
        std::u16string appended = u"x";
        EXPECT_EQ(appendUtf16(appended, source), expected.find(u'\uFFFD') == std::u16string::npos) << source;
    }
    const std::u16string texts[] = {
        u"",
        u"ascii",
        u"Ёж 🦔 é",
        std::u16string(1, 0xD800),
        std::u16string(1, 0xDC00) + u"x",
        u"a" + std::u16string(1, 0xD83E),
        std::u16string{0xDC00, 0xD800},
        std::u16string(1, 0xFFFF),
        std::u16string(1, 0),
    };
    for (const auto& text : texts) {
        std::string expected;
        icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size())).toUTF8String(expected);
        EXPECT_EQ(utf8(text), expected) << expected;
    }
}

TEST(Text, GraphemesCountUserPerceivedCharacters) {
    struct Case {
        std::u16string text;
        std::size_t count;
    } cases[] = {
        {u"", 0},
        {u"абв", 3},
        {u"е\u0308ж", 2},         // decomposed ё is one character
        {u"👨\u200D👩\u200D👧", 1},  // a ZWJ family is one character
        {u"🇷🇺🇬🇧", 2},             // two flags
        {u"a\r\nb", 3},           // CR LF is one character
        {u"ab\u0301c", 3},        // a mark after plain letters joins the last
        {u"слово\u0483 и", 7},    // a Cyrillic combining mark too
        {u"plain text only", 15},
    };
    for (const auto& c : cases) EXPECT_EQ(graphemeCount(c.text), c.count) << utf8(c.text);
}

TEST(Text, GraphemePrefixNeverSplitsACharacter) {
    const std::u16string family = u"👨\u200D👩\u200D👧";
    const std::u16string text = u"x" + family + u"y";
    EXPECT_EQ(graphemePrefix(text, 2), u"x" + family);
    EXPECT_EQ(graphemePrefix(text, 0), u"");
    EXPECT_EQ(graphemePrefix(text, 10), text);
    // Where plain letters run into a character of several units, the cut still falls between characters.
    struct Case {
        std::u16string text;
        std::size_t count;
        std::u16string prefix;
    } cases[] = {
        {u"abcd", 2, u"ab"},
        {u"abc", 2, u"ab"},
        {u"abe\u0301f", 3, u"abe\u0301"},
        {u"abe\u0301f", 2, u"ab"},
        {u"ab\r\ncd", 3, u"ab\r\n"},
        {u"ab" + family + u"c", 3, u"ab" + family},
        {u"да\u0483\u0483 нет", 2, u"да\u0483\u0483"},
    };
    for (const auto& c : cases) EXPECT_EQ(graphemePrefix(c.text, c.count), c.prefix) << utf8(c.text) << " " << c.count;
}

TEST(Text, WhitespaceSetsDiffer) {
    struct Case {
        char32_t c;
        bool apple, js, unicode, spacesTabs;
    } cases[] = {
        {U' ', true, true, true, true},
        {U'\t', true, true, true, true},
        {U'\n', true, true, true, false},
        {U'\u00A0', true, true, true, true},
        {U'\u0085', true, false, true, false},
        {U'\uFEFF', false, true, false, false},
        {U'\u2028', true, true, true, false},
        {U'\u200B', false, false, false, false},  // zero-width space is no white space anywhere
        {U'x', false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isWhitespace(c.c, WhitespaceSet::whitespacesAndNewlines), c.apple) << int(c.c);
        EXPECT_EQ(isWhitespace(c.c, WhitespaceSet::javaScript), c.js) << int(c.c);
        EXPECT_EQ(isWhitespace(c.c, WhitespaceSet::unicodeWhiteSpace), c.unicode) << int(c.c);
        EXPECT_EQ(isWhitespace(c.c, WhitespaceSet::spacesAndTabs), c.spacesTabs) << int(c.c);
    }
}

TEST(Text, Trimming) {
    EXPECT_EQ(trimmed(u" \n\u00A0текст\t \n"), u"текст");
    EXPECT_EQ(trimmed(u"  \n  "), u"");
    EXPECT_EQ(trimmed(u"\nстрока\n", WhitespaceSet::spacesAndTabs), u"\nстрока\n");
    EXPECT_TRUE(isBlank(u" \t\r\n"));
    EXPECT_FALSE(isBlank(u" . "));
}

TEST(Text, NormalisationEquality) {
    EXPECT_TRUE(nfcEqual(u"ё", u"е\u0308"));
    EXPECT_FALSE(nfcEqual(u"ё", u"е"));
    EXPECT_EQ(nfc(u"е\u0308"), u"ё");
}

TEST(Text, FoldingIgnoresCaseAndDiacritics) {
    EXPECT_EQ(fold(u"ЁЖИК"), fold(u"ежик"));
    EXPECT_EQ(fold(u"Café"), u"cafe");
    EXPECT_EQ(fold(u"Straße"), u"strasse");
    EXPECT_EQ(fold(u"Ж" + std::u16string(40, u'ß') + u"Ж"), u"ж" + std::u16string(80, u's') + u"ж");
    // What a page hides inside words (a soft hyphen, a zero-width space, a joiner, a direction mark) folds away.
    EXPECT_EQ(fold(u"при\u00ADвет ми\u200Bр\u200E \U0001F468\u200D\U0001F469"), u"привет мир \U0001F468\U0001F469");
    // Letters outside the basic plane fold too, and a letter repeated folds the same each time.
    EXPECT_EQ(fold(u"\U00010400 Ё \U00010400 Ё"), u"\U00010428 е \U00010428 е");
    // Folding in pieces gives what folding the whole does, the offsets included; so does a text of thousands of
    // units, whose folded units go out a few hundred at a time.
    const std::u16string text = u"ЁЖ\U00010400е\u0308 Straße";
    std::u16string repeated = u"\u00AD";
    for (int k = 0; k < 200; ++k) repeated += text;
    for (const auto& whole : {text, repeated}) {
        std::u16string pieces;
        for (std::size_t at = 0; at < whole.size();) {
            const std::size_t next = at + (whole[at] >= 0xD800 && whole[at] < 0xDC00 ? 2 : 1);
            appendFolded(std::u16string_view(whole).substr(at, next - at), pieces);
            at = next;
        }
        EXPECT_EQ(pieces, fold(whole)) << whole.size();
        EXPECT_EQ(foldWithOffsets(whole).text, fold(whole)) << whole.size();
    }
    EXPECT_EQ(foldWithOffsets(text).sourceOffsets,
              (std::vector<std::size_t>{0, 1, 2, 2, 4, 6, 7, 8, 9, 10, 11, 11, 12}));
}

TEST(Text, FoldingMapsBackToOriginalOffsetsAcrossDecomposedYo) {
    // "Ёлка" with a decomposed Ё: Е + U+0308, then л к а.
    const std::u16string original = u"Е\u0308лка";
    const FoldedText folded = foldWithOffsets(original);
    ASSERT_EQ(folded.text, u"елка");
    EXPECT_EQ(folded.sourceOffsets, (std::vector<std::size_t>{0, 2, 3, 4}));
    // "лк" in the folded text is [1,3); in the original it is [2,4).
    EXPECT_EQ(folded.sourceRange(1, 3, original.size()), (std::pair<std::size_t, std::size_t>{2, 4}));
    // A match of the first letter covers its combining mark too.
    EXPECT_EQ(folded.sourceRange(0, 1, original.size()), (std::pair<std::size_t, std::size_t>{0, 2}));
    EXPECT_EQ(folded.sourceRange(3, 4, original.size()), (std::pair<std::size_t, std::size_t>{4, 5}));
}

TEST(Text, FullCaseMappings) {
    EXPECT_EQ(uppercased(u"straße"), u"STRASSE");
    EXPECT_EQ(lowercased(u"ПРИВЕТ Мир"), u"привет мир");
    EXPECT_EQ(titlecased(u"привет мир", "ru"), u"Привет Мир");
    EXPECT_EQ(capitalizedFirst(u"ёлка ЁЛКА"), u"Ёлка ЁЛКА");
    EXPECT_EQ(capitalizedFirst(u""), u"");
}

TEST(Text, RussianNumberGrouping) {
    EXPECT_EQ(formatGroupedInteger(0), u"0");
    EXPECT_EQ(formatGroupedInteger(999), u"999");
    EXPECT_EQ(formatGroupedInteger(1234), u"1\u00A0234");
    EXPECT_EQ(formatGroupedInteger(-1234567), u"-1\u00A0234\u00A0567");
    EXPECT_EQ(formatGroupedInteger(INT64_MIN), u"-9\u00A0223\u00A0372\u00A0036\u00A0854\u00A0775\u00A0808");
}

TEST(Text, RussianPluralForms) {
    struct Case {
        std::int64_t n;
        RussianPlural form;
    } cases[] = {
        {0, RussianPlural::many}, {1, RussianPlural::one},        {2, RussianPlural::few},    {4, RussianPlural::few},
        {5, RussianPlural::many}, {11, RussianPlural::many},      {12, RussianPlural::many},  {14, RussianPlural::many},
        {21, RussianPlural::one}, {22, RussianPlural::few},       {111, RussianPlural::many}, {101, RussianPlural::one},
        {-1, RussianPlural::one}, {1000011, RussianPlural::many},
    };
    for (const auto& c : cases) EXPECT_EQ(russianPlural(c.n), c.form) << c.n;
    EXPECT_EQ(russianPluralForm(21, u"элемент", u"элемента", u"элементов"), u"элемент");
    EXPECT_EQ(russianPluralForm(111, u"элемент", u"элемента", u"элементов"), u"элементов");
}

TEST(Text, Scripts) {
    EXPECT_TRUE(isCyrillic(U'ё'));
    EXPECT_FALSE(isCyrillic(U'e'));
    EXPECT_TRUE(isLatin(U'é'));
    EXPECT_TRUE(isLetter(U'Ж'));
    EXPECT_FALSE(isLetter(U'5'));
}
