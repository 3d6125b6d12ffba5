#include "Core/Typography/JSRegex.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

#include <thread>

namespace tekstush {
namespace {

struct TranslationCase {
    std::u16string pattern;
    bool multiline;
    std::u16string icu;
};

TEST(JSRegexTranslation, RewritesJavaScriptSyntaxForICU) {
    const std::vector<TranslationCase> cases = {
        {u"\\d\\D", false, u"[0-9][^0-9]"},
        {u"\\w\\W", false, u"[A-Za-z0-9_][^A-Za-z0-9_]"},
        {u"\\s", false,
         u"[\\t\\n\\x{0B}\\f\\r \\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000\\uFEFF]"},
        {u"\\S", false,
         u"[^\\t\\n\\x{0B}\\f\\r \\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000\\uFEFF]"},
        {u"\\b", false, u"(?:(?<=[A-Za-z0-9_])(?![A-Za-z0-9_])|(?<![A-Za-z0-9_])(?=[A-Za-z0-9_]))"},
        {u"\\B", false, u"(?:(?<=[A-Za-z0-9_])(?=[A-Za-z0-9_])|(?<![A-Za-z0-9_])(?![A-Za-z0-9_]))"},
        {u"\\.\\n\\u0430\\/", false, u"\\x{2E}\\x{A}\\x{430}\\x{2F}"},
        {u"(a)\\12", false, u"(a)\\12"},
        {u"a\\", false, u"a\\\\"},
        {u".", false, u"[^\\n\\r\\u2028\\u2029]"},
        {u"^a$", false, u"^a(?![\\s\\S])"},
        {u"^a$", true, u"(?:^|(?<=[\\n\\r\\u2028\\u2029]))a(?=[\\n\\r\\u2028\\u2029]|(?![\\s\\S]))"},
        {u"x{2}x{2,}x{2,5}", false, u"x{2}x{2,}x{2,5}"},
        {u"x{a}", false, u"x\\{a\\}"},
        {u"{,5}", false, u"\\{,5\\}"},
        {u"}", false, u"\\}"},
        {u"[a-z]", false, u"[\\x{61}-\\x{7A}]"},
        {u"[-a]", false, u"[\\x{2D}\\x{61}]"},
        {u"[a-]", false, u"[\\x{61}\\x{2D}]"},
        {u"[\\d-z]", false, u"[0-9\\x{2D}\\x{7A}]"},
        {u"[^\\w\\s]", false,
         u"[^A-Za-z0-9_\\t\\n\\x{0B}\\f\\r \\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000\\uFEFF]"},
        {u"[\\D]", false, u"[[^0-9]]"},
        {u"[\\b\\]\\-]", false, u"[\\x{8}\\x{5D}\\x{2D}]"},
        {u"[&^[]", false, u"[\\x{26}\\x{5E}\\x{5B}]"},
        {u"[]", false, u"(?!)"},
        {u"[^]", false, u"[\\s\\S]"},
        {u"[ab", false, u"[\\x{61}\\x{62}]"},
        {u"\\u041g", false, u"\\x{75}041g"},
        {u"\\x4", false, u"\\x{78}4"},
        {u"\\uD800", false, u"\\x{75}D800"},
        {u"\\c", false, u"\\x{63}"},
        {u"(?:a|b)+?(?=c)(?<!d)", false, u"(?:a|b)+?(?=c)(?<!d)"},
    };
    for (const auto& c : cases) EXPECT_EQ(JSRegex::translate(c.pattern, c.multiline), c.icu) << utf8(c.pattern);
}

struct MatchCase {
    std::u16string pattern;
    std::string flags;
    std::u16string text;
    bool matches;
};

TEST(JSRegexMatching, KeepsJavaScriptMeaningOnICU) {
    const std::vector<MatchCase> cases = {
        {u"\\d", "", u"\u0663", false},  // Arabic-Indic three
        {u"\\d", "", u"\uFF13", false},  // full-width three
        {u"\\d", "", u"3", true},
        {u"\\w", "", u"ж", false},
        {u"\\bкот\\b", "", u"кот", false},
        {u"(^|\\s)кот", "", u"кот", true},
        {u"(^|\\s)кот", "", u"чёрный кот", true},
        {u"\\bcat\\b", "", u"a cat", true},
        {u".", "", u"\u2028", false},
        {u".", "", u"\u0085", true},
        {u"\\s", "", u"\u00A0", true},
        {u"\\s", "", u"\uFEFF", true},
        {u"\\s", "", u"\u0085", false},
        {u"\\s", "", u"\u180E", false},
        {u"a$", "", u"a\n", false},
        {u"a$", "m", u"a\n", true},
        {u"^b", "", u"a\nb", false},
        {u"^b", "m", u"a\nb", true},
        {u"^b", "m", u"a\u2028b", true},
        {u"[^]", "", u"\n", true},
        {u"[]", "", u"a", false},
        {u"a[]|b", "", u"b", true},
        {u"[^]b", "", u"\nb", true},
        {u"x{2}", "", u"xx", true},
        {u"x{2}", "", u"x{2}", false},
        {u"x{a}", "", u"x{a}", true},
        {u"x{,2}", "", u"x{,2}", true},
        {u"{", "", u"{", true},
        {u"}", "", u"}", true},
        {u"\\u041g", "", u"u041g", true},
        {u"\\x4", "", u"x4", true},
        {u"[&&a]", "", u"&", true},
        {u"[a-c]", "i", u"B", true},
        {u"[a-c]", "", u"B", false},
        {u"\\", "", u"a\\b", true},
        {u"(a)\\1", "", u"aa", true},
    };
    for (const auto& c : cases) {
        const JSRegex regex(c.pattern, c.flags);
        ASSERT_TRUE(regex.isValid()) << utf8(c.pattern);
        EXPECT_EQ(regex.test(c.text), c.matches) << utf8(c.pattern) << " on " << utf8(c.text);
    }
}

struct TemplateCase {
    std::u16string pattern;
    std::string flags;
    std::u16string text;
    std::u16string replacement;
    std::u16string result;
};

// Patterns whose matches hold a known character are searched only near that character; a top-level
// alternation with a class that never matches turns that off without changing what matches, so both
// searches must agree everywhere.
TEST(JSRegexMatching, SearchNearARequiredCharacterFindsWhatAFullSearchFinds) {
    const std::vector<std::pair<std::u16string, const char*>> patterns = {
        {u"(^|[^!])!{2}($|[^!])", "gm"},
        {u"(^|[^!])!{2}($|[^!])", "g"},
        {u"№№", "g"},
        {u"(\\d)( |\u00A0)(%|‰|‱)", "g"},
        {u"(^|\\D)1\\/2(\\D|$)", "g"},
        {u"(\\s|^)(дом|д\\.|кв\\.) *(\\d+)", "gi"},
        {u"(^|[^а-яё])(т\\.|тел\\.|факс)(:?\\s*?)([+\\d(][\\d \\-()]{3,}\\d)", "gi"},
        {u"(?<=[a-z])!x?", "g"},
        {u"(?<![!?])\\?+", "g"},
        {u"a{2,3}?-", "g"},
        {u"(x)?-(\\1)", "g"},
        {u"[^]-", "g"},
        {u"(?:ab|c)?d", "gi"},
        {u"^ *-", "gm"},
        {u"ss", "gi"},
        {u"Д\\.", "gi"},
        {u"[\\s]x", "g"},
        {u"\\bto\\b", "g"},
        {u"(?=-)-|=", "g"},
        {u"<\\/?[a-z][^]*?>", "gi"},
        {u"(<nowrap>)(.*?)(<\\/nowrap>)", "g"},
        {u"(ab|cd)+e?", "gi"},
        {u"(?:x|)y", "g"},
        {u"(?:(?=д)|к)(Д|к)(о|а)м", "gi"},
        // A start where "^" cannot hold must begin with what the other alternatives begin with.
        {u"(^|\\s)(\\d+)\\.(\\d+)", "gm"},
        {u"(\\s|^)(дом|д\\.) *(\\d+)", "g"},
        {u"(^|[^а-яё])(т\\.|факс) ?\\d", "gi"},
        {u"(?:^|x)?-", "gm"},
        {u"(^|)-", "gm"},
        {u"\\b(^|[^x])-", "g"},
        {u"(?:^a|^|b)+-", "gm"},
        {u"(^|x)-", "gm"},
        {u"(?:x|^)-", "g"},
        {u"(^|[^!?:;,.…]) ([!?:;,])(?!\\))", "g"},
        // Groups of a few texts are looked for as texts.
        {u"(^|[^а-яё\\w])([Кк]ак|[Гг]де|[Чч]ь?им?)( | -|- )(то|либо|нибудь)(?=[ ,.?:!]|$)", "g"},
        {u"(\\d) ?(тыс|млн|млрд)(\\.|\\s|$)", "g"},
        {u"(ab|cd)e", "g"},
        {u"x?(ab|cd)+e", "g"},
        {u"((то|ли)бо|нибудь)", "g"},
        {u"\\s(д\\.|кв\\.|п-д) *\\d", "g"},
        {u"(?:ab|a)b", "gm"},
        {u"(ab|\\d)c", "g"},
        {u"(тыс|млн)", "gi"},
        {u"(^|\\s)(дом|д\\.|кв\\.) *\\d", "gi"},
        {u"\\sлитер\\s", "gi"},
        {u"(ab|cd)e", "gi"},
        {u"(\\s|^)(ул|комн?|д)\\. *\\d", "gi"},
        {u"(обл|кр|ст|пос|с|д|ул|пер)\\.", "g"},
        {u"x?ab?c", "g"},
        // Case-insensitive texts compare units folded; classes of a few characters are texts too.
        {u"(\\s|^)(ёж|обл|ул|ѐлка)\\. *(\\d+)", "gi"},
        {u"(\\d{1,2}) (янв|ма[ейя])", "gi"},
        {u"(\\d{1,2}) (янв|ма[ейя])", "g"},
        {u"[аб][вг]ж", "g"},
        {u"x[\\u00A0 ][-–]", "g"},
        // What a lookahead or a repetition begins with is looked for as texts too.
        {u"(\\d) ?(?=(руб|коп)\\.)", "g"},
        {u"(\\d) ?(?=(РУБ|коп)\\.)", "gi"},
        {u"([^\\n \\t])[ \\t]{2,}(?![\\n \\t])", "g"},
        {u"(^|[^.])\\.{3,4}(?=[^.]|$)", "g"},
        {u"(?=ab|cd)", "g"},
        {u"a(?=bc)", "g"},
        {u"(?:ab){2}c", "g"},
        {u"(?:ab){2,}?c", "g"},
        {u"(?:ab)+c", "g"},
        {u"(?:ab){0,2}c", "g"},
        // A start is tried only where the characters at fixed distances from it fit; a character outside the
        // basic plane takes two units, and an optional piece first may begin the match.
        {u"(\\D|^)(\\d{4})-(\\d{4})", "g"},
        {u"(\\D|^)(\\d{4})-(\\d{4})", "gm"},
        {u".{2}\\d-", "g"},
        {u"[а-я]{2}\\d", "gi"},
        {u"(a|bc)x", "g"},
        {u"a{1,2}x", "g"},
        {u"(copyright )?\\((c|с)\\)", "gi"},
        {u"(?:ab)?\\d{3}x", "g"},
        {u"(\\n)?^a", "gm"},
        // Latin letters that no full case folding of another character holds are looked for too.
        {u"(стр|гл|c)\\. *\\d", "gim"},
        {u"box", "gi"},
        {u"(\\s|^)kx", "gi"},
        {u"[b-e]x", "gi"},
        {u"ff|st|ix", "gi"},
        {u"h\u0331", "gi"},
        // Rare symbols of one unit may stand among the texts; a class of symbols outside the basic plane is texts.
        {u"(^|[^а-яё])([☎✆📠📞]|т\\.|факс) ?\\d", "gi"},
        {u"[☎✆📠📞📱]x", "g"},
        {u"(?:☎|ab)", "g"},
        {u"(?:☎|ab)\\d", "g"},
        {u"(?:b|cd)\\d", "gi"},
    };
    std::vector<std::u16string> texts = {
        u"",
        u"!!",
        u"Ура!!\nДа!!!!\n!!\n!! x!",
        u"№№№ и №№ 5 и 5 % и 7\u00A0‰ 1/2 и 11/2 1/2",
        u"Дом 5, ДОМ 7, д.3 кв. 12\nдом 9",
        u"Тел. 8 812 123 45 67, ФАКС: +7 (495) 123-45-67 т.12345",
        u"a! b!x ! !x?? ?? x? ?",
        u"aa- aaa- aaaa- a-",
        u"x-x -x- --\n-\n  - ---",
        u"Abd cd D d ABD",
        u"Straße STRASSE ss ß ẞ",
        u"Д. д. д д.",
        u"\tx x\u3000x\u00A0x",
        u"to too to! (to) into",
        u"==- -=",
        u"<a<b> <a <i x=1>< /a></A>\n<nowrap>a b</nowrap> <nowrap>",
        u"1.5\n2.5 3.5\r4.5\u20285.5x6.5 дом 5\nдом 6 ддом 7",
        u"-x-\n-\r- -a- b-ab-\u2029-ba- 😀- 😀ф. 5 Ф. 5\nф. 5",
        u"Да , нет ! и ; x\n? y",
        u"как то где -то, Чьим- нибудь чим либо! как -либо. что-то 5 тыс. 7млн 8 млрд\n9 тысяч 1 млн",
        u"abe cde ababe xcdcde abbb ab abb 5c abc либо тобо нибудь ли ... д.5 кв. 7 п-д 9 Тыс ТЫС",
        u"ДОМ 5 Дом 7 дОм 9 КВ. 3 Д.4 литер А ЛИТЕР Б Литер\nABE aBe CDE cDe",
        u"комн. 5 ком.6 КОМН.7 ул. 3 обл. пос.ст. с. кр.\nxabc ac abc xac xc",
        u"ЁЖ. 5 Ёж.6 ёЖ. 7 ОБЛ. 8 УЛ.9 Ѐлка. 1 ѐЛКА. 2 ЕЖ. 3 ёж 4\nёж. 5 1 МАЯ 2 мАе 3 Май 4 ЯНВ 5\u00A0мая 6 ма",
        u"авж бгж АВЖ агж вж x -x\u00A0-x –x\u00A0– x-- 1 я",
        u"5 руб. 7коп. 8 РУБ. 9 ру 6 руб 1  2\t \t3  \n4 \t5 ... .... ..... a..b abc ab cd abab ababc abababc c bc",
        u"😀1801-1999 x😀2001-2002\n1234-5678 ф😀😀1234-5678 😀😀5- x😀5- xy5- АБ5 аБ5 Аб 5 аб😀5",
        u"Copyright (C) copyright (c) COPYRIGHT (С) x(с) (c) ab123x ab12x 123x aax ax bcx cx x\na\n\na a",
        u"ﬀ ff FF ﬅ ST ſt İx ix ẖ h\u0331 Box BOX bOx \u212Ax KX kx Ex ex C. 5 c.5 СТР. 7 Гл.8",
        u"☎5 📠 5 x📞5 Т.5 ФАКС 5 факс5 а☎5 т.x 📱x ☎x ✆ x B5 b5 CD5 cd5 ab5 ad abab ☎",
    };
    // The required character is looked for several units at a time: put it on every side of a block's edge.
    for (std::size_t at = 0; at < 18; ++at)
        texts.push_back(std::u16string(at, u'x') + u"-!!№№ss?" + std::u16string(17 - at, u'y'));
    for (std::size_t at = 0; at < 18; ++at)
        texts.push_back(std::u16string(at, u' ') + u"📞5☎" + std::u16string(17 - at, u'y'));
    // Sets of a few ranges are looked for several units at a time as well.
    for (std::size_t at = 0; at < 10; ++at)
        texts.push_back(std::u16string(at, u' ') + u"д5" + std::u16string(9 - at, u' '));
    for (const auto& [pattern, flags] : patterns) {
        const JSRegex near(pattern, flags), full(pattern + u"|[]", flags);
        for (const std::u16string& text : texts) {
            EXPECT_EQ(utf8(near.replace(text, u"<$&>")), utf8(full.replace(text, u"<$&>")))
                << utf8(pattern) << " /" << flags << " on " << utf8(text);
            EXPECT_EQ(near.test(text), full.test(text)) << utf8(pattern) << " on " << utf8(text);
        }
        // A long text where the character is everywhere leaves the search to ICU part way through.
        std::u16string crowded;
        for (int i = 0; i < 200; ++i) crowded += texts[static_cast<std::size_t>(i) % texts.size()];
        EXPECT_EQ(utf8(near.replace(crowded, u"<$&>")), utf8(full.replace(crowded, u"<$&>"))) << utf8(pattern);
    }
}

// The characters a match must hold are looked for a unit at a time or with vector instructions, by sets of a few
// characters, of a few ranges, or looked up by the unit's low byte per block of 256 units; every way must find
// every place a full search finds, wherever the place stands against the units taken together.
TEST(JSRegexMatching, EveryWayOfLookingForRequiredCharactersFindsWhatAFullSearchFinds) {
    struct Case {
        std::u16string pattern;
        const char* flags;
        std::vector<std::u16string> needles;
    };
    const std::vector<Case> cases = {
        {u"[!?]x", "g", {u"!x", u"?x"}},
        {u"\\d{2}x", "g", {u"12x", u"90x"}},
        {u"\\d*[А-ВД-ЖК-МП-СУ-ХЧ-Щ]", "g", {u"А", u"Ж", u"К", u"С", u"Х", u"Щ", u"7В"}},
        {u"(январ|феврал|март|апрел|ма[йя]|июн|июл|август|сентябр|октябр|ноябр|декабр)",
         "gi",
         {u"ЯНВАР", u"май", u"Июл", u"ДЕКАБР", u"сЕнТяБр", u"ФеВрАл"}},
        {u"(январ|dec|oct|box|март|ма[йя]|июн|сент)", "g", {u"январ", u"dec", u"oct", u"box", u"мая", u"сент"}},
        {u"(январ|dec|oct|box|мар|Ма[йя]|июн|сент)", "gi", {u"ЯНВАР", u"Dec", u"OCT", u"bOx", u"мАЙ", u"Сент"}},
        {u"(январ|dec|oct|box|март|αβ|июн|сент)", "g", {u"αβ", u"dec", u"сент"}},
        {u"(ґа|üb|«x|єв|їж|±1|§2|бо|ҁк|pq)", "g", {u"ґа", u"üb", u"«x", u"±1", u"§2", u"бо", u"ҁк", u"pq"}},
        {u"(?:xa|yb|zc)", "g", {u"xa", u"yb", u"zc"}},
        {u"(?:☎|ab)", "g", {u"☎", u"ab"}},
        {u"(^|[^а-яё])([☎✆📠📞]|т\\.|факс) ?\\d", "gi", {u" ☎5", u" 📞 5", u" Т.5", u" ФАКС 7"}},
        // Words that end with one sign, found back from it; one word may begin before another and end after it.
        {u"(\\s|^)(обл|кр|ст|пос|с|д|ул|пр-т|просп|б-р)\\. *([а-яёa-z\\d]+)",
         "gi",
         {u" обл.x", u" С. 5", u" ПР-Т.Мира", u" Просп. 1", u"\nб-Р.9"}},
        {u"(ab\\.cd|b|xb)\\.", "g", {u"ab.cd.", u"b.", u"xb."}},
        {u"(\\s|^)(д\\.|дом|кв\\.|п-д) *(\\d+)", "gi", {u" дом 5", u" Д.5", u" п-д 2", u" кВ.7"}},
    };
    // Units that share their low byte or their block with the characters looked for, and are none of them.
    const std::u16string filler = u"yŏЪ\u0530·ɜ\u0426\u2045";
    for (const Case& c : cases) {
        const JSRegex near(c.pattern, c.flags), full(c.pattern + u"|[]", c.flags);
        for (const std::u16string& needle : c.needles)
            for (const std::size_t size : {15, 16, 17, 33, 50})
                for (std::size_t at = 0; at + needle.size() <= size; ++at) {
                    std::u16string text;
                    for (std::size_t i = 0; text.size() < size; ++i)
                        text += i == at ? needle : std::u16string(1, filler[i % filler.size()]);
                    const std::string found = utf8(full.replace(text, u"<$&>"));
                    for (const JSRegex::Scan scan : {JSRegex::Scan::units, JSRegex::Scan::sse2, JSRegex::Scan::avx2}) {
                        const JSRegex::Scan taken = JSRegex::setScan(scan);
                        EXPECT_EQ(utf8(near.replace(text, u"<$&>")), found)
                            << utf8(c.pattern) << " /" << c.flags << " way " << static_cast<int>(taken) << " on "
                            << utf8(text);
                    }
                }
    }
    JSRegex::setScan(JSRegex::Scan::avx2);
}

TEST(JSRegexReplacement, ExpandsTemplatesAsJavaScriptDoes) {
    const std::vector<TemplateCase> cases = {
        {u"(a)(b)?", "", u"xa", u"[$1$2]", u"x[a]"},
        {u"(a)(b)", "", u"ab", u"$3", u"$3"},
        {u"(a)", "", u"a", u"$10", u"a0"},
        {u"(a)(b)(c)", "", u"abc", u"$05", u"$05"},
        {u"(a)", "", u"a", u"$00", u"$00"},
        {u"(a)", "", u"a", u"$0", u"$0"},
        {u"(a)", "", u"a", u"$$1", u"$1"},
        {u"a", "", u"a", u"x$", u"x$"},
        {u"a", "", u"a", u"$x", u"$x"},
        {u"b", "", u"abc", u"[$`|$&|$']", u"a[a|b|c]c"},
        {u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "", u"abcdefghijk", u"$11$10$1", u"kja"},
        {u"o", "", u"foo boo", u"0", u"f0o boo"},
        {u"o", "g", u"foo boo", u"0", u"f00 b00"},
        {u"x*", "g", u"ab", u"-", u"-a-b-"},
        {u"z", "g", u"abc", u"-", u"abc"},
        {u"(\\d+)", "g", u"10 и 20", u"<$1>", u"<10> и <20>"},
        {u"ё", "gi", u"Ёлка ёж", u"е", u"елка еж"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JSRegex(c.pattern, c.flags).replace(c.text, c.replacement), c.result)
            << utf8(c.pattern) << " / " << utf8(c.replacement);
}

TEST(JSRegexReplacement, FunctionFormSeesGroupsAndPositions) {
    const JSRegex regex(u"(\\d)(x)?", "g");
    std::vector<std::string> seen;
    const auto result = regex.replace(u"a1b2x", [&](const JSRegex::Match& m) {
        seen.push_back(utf8(m.text()) + "@" + std::to_string(m.start()) + (m.range(2) ? "+" : "-"));
        EXPECT_EQ(m.groupCount(), 2u);
        EXPECT_TRUE(m.group(7).empty());
        return u"<" + std::u16string(m.group(1)) + u">";
    });
    EXPECT_EQ(result, u"a<1>b<2>");
    EXPECT_EQ(seen, (std::vector<std::string>{"1@1-", "2x@3+"}));
}

TEST(JSRegexCache, CompilesEachFlagsAndPatternOnce) {
    const std::size_t before = JSRegex::cacheSize();
    const JSRegex gi(u"cache-probe", "gi");
    const JSRegex again(u"cache-probe", "gi");
    EXPECT_EQ(JSRegex::cacheSize(), before + 1);
    const JSRegex ig(u"cache-probe", "ig");
    EXPECT_EQ(JSRegex::cacheSize(), before + 2);
    EXPECT_TRUE(gi.isGlobal());
    EXPECT_TRUE(ig.isGlobal());
    EXPECT_FALSE(JSRegex(u"cache-probe", "i").isGlobal());
    EXPECT_TRUE(JSRegex(u"CACHE-PROBE", "ixy").test(u"cache-probe"));
}

TEST(JSRegexCache, IsSafeToShareBetweenThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> replaced{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const JSRegex regex(u"(\\w+)-" + utf16(std::to_string(i % 20)), "g");
                if (regex.replace(u"a-" + utf16(std::to_string(i % 20)), u"$1") == u"a") ++replaced;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(replaced.load(), 800);
}

// Within a reuse scope an expression's matcher serves search after search; each search must still start
// afresh: from a search that gave up, inside another of the same expression, and on another thread.
TEST(JSRegexReuse, MatchersKeptWithinAScopeSearchAfresh) {
    const JSRegex digits(u"(\\d)(x)?", "g");
    const JSRegex runaway(u"(a+)+b", "g");
    const std::u16string longText = std::u16string(40, u'a') + u"!b";
    const auto searches = [&] {
        std::vector<std::u16string> out;
        out.push_back(digits.replace(u"a1b2x", u"<$1$2>"));
        out.push_back(runaway.replace(u"aab", u"x"));
        // The replacement searches with the same expression while the outer search is still going.
        out.push_back(digits.replace(u"1x 22 3", [&](const JSRegex::Match& m) {
            return u"[" + digits.replace(u"9" + std::u16string(m.text()), u"$1") + u"]";
        }));
        out.push_back(digits.replace(u"no digits", u"-"));
        out.push_back(digits.firstMatch(u"ab7x") ? std::u16string(digits.firstMatch(u"ab7x")->text()) : u"none");
        return out;
    };
    const std::vector<std::u16string> outside = searches();
    EXPECT_EQ(outside, (std::vector<std::u16string>{u"a<1>b<2x>", u"x", u"[91] [92][92] [93]", u"no digits", u"7x"}));
    {
        const JSRegex::ReuseScope scope;
        EXPECT_EQ(runaway.replace(longText, u"x"), longText);
        EXPECT_EQ(searches(), outside);
        {
            const JSRegex::ReuseScope inner;
            EXPECT_EQ(searches(), outside);
        }
        EXPECT_EQ(searches(), outside);
        std::vector<std::u16string> elsewhere;
        std::thread([&] { elsewhere = searches(); }).join();
        EXPECT_EQ(elsewhere, outside);
    }
    EXPECT_EQ(searches(), outside);
}

TEST(JSRegexFailures, RejectedPatternNeverMatchesAndIsReported) {
    const auto sink = std::make_shared<CapturingLogSink>();
    setLogSink(sink);
    const JSRegex broken(u"(deliberately broken", "g");
    EXPECT_FALSE(broken.isValid());
    EXPECT_FALSE(broken.test(u"deliberately broken"));
    EXPECT_EQ(broken.replace(u"deliberately broken", u"b"), u"deliberately broken");
    const auto rejected = JSRegex::rejectedKeys();
    EXPECT_NE(std::find(rejected.begin(), rejected.end(), u"g/(deliberately broken"), rejected.end());
    EXPECT_TRUE(sink->contains("Typography pattern rejected by ICU"));
    setLogSink(std::make_shared<StderrLogSink>());
}

TEST(JSRegexFailures, RunawayBacktrackingGivesUpAndLeavesTheText) {
    // The "b" at the end lets the search start at all; the run of "a" before the "!" is what explodes.
    const std::u16string text = std::u16string(40, u'a') + u"!b";
    EXPECT_EQ(JSRegex(u"(a+)+b", "g").replace(text, u"x"), text);
}

}  // namespace
}  // namespace tekstush
