/*
 * Checks the typography rule table, how its rules fall into groups and queues, and what the rules
 * do to text. The first tests pin counts, names and order, so adding or moving a rule means
 * changing numbers here. A later test runs the rules one by one over sample texts, then reads
 * which patterns failed to compile. The last one draws random texts from chosen pieces and
 * compares rules with regular expressions kept in the test. Those expressions are the reference,
 * so a change in such a rule's behaviour has to be made in both places.
 */
#include "Core/Typography/Rules/TypographyPhone.h"
#include "Core/Typography/TypographyRules.h"
#include "Core/Typography/Values/TypographyGroup.h"
#include "RuleCases.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>

namespace tekstush {
namespace {

TEST(TypographyRules, TableHoldsTheNinetyFiveRulesByLocaleAndDefault) {
    const auto& all = TypographyRules::all();
    ASSERT_EQ(all.size(), 95u);
    std::map<std::string_view, int> byLocale;
    std::vector<std::size_t> offByDefault;
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < all.size(); ++i) {
        ++byLocale[all[i].locale()];
        // Positions count from 1, so 20 stands for all[19]. A rule inserted ahead of one that is
        // off by default shifts the later numbers in the expected list.
        if (!all[i].isEnabledByDefault) offByDefault.push_back(i + 1);
        names.insert(all[i].name);
        EXPECT_NE(all[i].handler, nullptr) << all[i].name;
    }
    // The set drops repeats, so 95 names for 95 rules means that no two rules share a name, which
    // lookup by name depends on.
    EXPECT_EQ(names.size(), 95u);
    EXPECT_EQ(byLocale, (std::map<std::string_view, int>{{"common", 44}, {"ru", 50}, {"en-US", 1}}));
    EXPECT_EQ(offByDefault, (std::vector<std::size_t>{20, 21, 49, 61, 75, 84, 88, 89, 93, 94}));
    EXPECT_EQ(all.front().name, "common/other/delBOM");
    // The lookup gives a pointer, null for a name the table lacks, so the result needs a check
    // wherever the name may be unknown.
    EXPECT_EQ(TypographyRules::named("ru/dash/years")->name, TypographyRules::ruDashYears.name);
    EXPECT_EQ(TypographyRules::named("ru/dash/nothing"), nullptr);
}

TEST(TypographyRules, GroupsEveryRuleUnderOneOfTheTenGroups) {
    std::map<TypographyGroup, int> counts;
    for (const TypographyRule& rule : TypographyRules::all()) {
        const auto group = typographyGroup(rule.group());
        // This has to stop the test, because the next line reads the optional.
        ASSERT_TRUE(group.has_value()) << rule.name;
        ++counts[*group];
    }
    using G = TypographyGroup;
    // The counts add up to 95, the whole table. A group gets an entry when its first rule is met,
    // so one that lost its last rule fails by being absent from the map.
    EXPECT_EQ(counts, (std::map<G, int>{{G::nbsp, 26},
                                        {G::space, 22},
                                        {G::dash, 19},
                                        {G::punctuation, 9},
                                        {G::number, 6},
                                        {G::other, 4},
                                        {G::symbols, 4},
                                        {G::date, 2},
                                        {G::money, 2},
                                        {G::typo, 1}}));
}

TEST(TypographyRules, QueuesKeepTableOrder) {
    const auto& byQueue = TypographyRules::byQueue();
    std::map<TypographyQueue, std::size_t> sizes;
    for (const auto& [queue, rules] : byQueue) sizes[queue] = rules.size();
    using Q = TypographyQueue;
    // 1 + 1 + 90 + 1 + 2 = 95: together the queues are as long as the table.
    EXPECT_EQ(sizes, (std::map<Q, std::size_t>{
                         {Q::start, 1}, {Q::utf, 1}, {Q::default_, 90}, {Q::showSafeTagsHTML, 1}, {Q::end, 2}}));
    const auto& defaults = byQueue.at(Q::default_);
    EXPECT_EQ(defaults.front().name, "ru/symbols/NN");
    EXPECT_EQ(defaults.back().name, "ru/typo/switchingKeyboardLayout");
    // The two rules of the end queue are pinned by index, since both their presence and their
    // order count.
    EXPECT_EQ(byQueue.at(Q::end)[0].name, "common/space/insertFinalNewline");
    EXPECT_EQ(byQueue.at(Q::end)[1].name, "common/nbsp/nowrap");
    EXPECT_EQ(rawValue(Q::default_), "default");
}

TEST(TypographyGroup, ReadsOnlyExactCaseNamesAndHasTexts) {
    EXPECT_EQ(typographyGroup("nbsp"), TypographyGroup::nbsp);
    EXPECT_EQ(typographyGroup("Nbsp"), std::nullopt);
    EXPECT_EQ(typographyGroup("quotes"), std::nullopt);
    std::vector<std::string_view> order;
    for (TypographyGroup group : allTypographyGroups) {
        order.push_back(rawValue(group));
        EXPECT_FALSE(title(group).empty());
        EXPECT_FALSE(subtitle(group).empty());
    }
    EXPECT_EQ(order, (std::vector<std::string_view>{"nbsp", "punctuation", "dash", "space", "symbols", "number", "date",
                                                    "money", "other", "typo"}));
    // The title of this group cannot be derived from its name: it is the word for telephones.
    EXPECT_EQ(title(TypographyGroup::other), u"Телефоны");
}

// Every pattern a rule builds must compile: each rule runs alone, in both locales, over texts that reach its
// paths; a pattern ICU rejects shows up here rather than as a rule that silently does nothing.
TEST(TypographyRules, EveryRulePatternCompilesInBothLocales) {
    // Three texts: Russian prose, English prose, and markup with a CRLF, a no-break space and a
    // byte order mark. A new rule whose pattern is built only on some special input needs that
    // input added here.
    const std::vector<std::u16string> corpus = {
        u"Привет,мир !  Это - тест... «Цитата» \"quote\" 1941-1945 гг. 10x20 (c) (tm) -> 20C 3.5% 1/2 +- != "
        u"т.д. 5 км № 5 г.Москва ул.Ленина д.5 ООО «Ромашка» 1 000 000 руб. 2024-01-15 понедельник "
        u"+7 495 1234567 8 (800) 555-35-35 кто то из за из под XX век 1990-е Pусский ,, ?? !? ...",
        u"Hello ,world !  It's a test -- \"quoted\" 'single' 1941-1945 10x20 (c) (r) 1/4 ... 1000000 $5",
        u"<p>Абзац - первый</p>\n\n\n<h1>Title</h1>\t<code>x - y</code> &amp; &#171; http://example.org/a-b "
        u"mail@example.org `code` ```fence```\r\nконец\u00A0строки \uFEFF",
    };
    // 95 rules, 2 locale orders and 3 texts make 570 runs through the engine and as many direct
    // calls.
    for (const TypographyRule& rule : TypographyRules::all()) {
        for (auto primary : {TypographyLocale::russian, TypographyLocale::english}) {
            const auto secondary =
                primary == TypographyLocale::russian ? TypographyLocale::english : TypographyLocale::russian;
            // Through the engine, which runs a locale's rules only for its own texts...
            Typography engine({primary, secondary});
            // The set is replaced, not extended, so the one rule named here is the only one listed
            // as enabled.
            engine.enabledRules = {std::string(rule.name)};
            for (const auto& text : corpus) engine.execute(text);
            // ...and directly, so that every rule also builds its patterns with the other letter ranges.
            for (const auto& text : corpus) {
                // A new context for each text keeps whatever a rule leaves in it away from the
                // next run.
                TypographyContext context;
                context.text = text;
                context.locales = {primary, secondary};
                context.safeTags.ownTags = engine.ownTags;
                rule.handler(text, context);
            }
        }
    }
    // The record of rejected patterns belongs to the class, not to an object of this test, so
    // patterns broken on purpose elsewhere can be in it. They are recognised by their wording and
    // skipped. Collecting the rest in a list makes one failure name them all.
    std::vector<std::string> rejected;
    for (const auto& key : JSRegex::rejectedKeys())
        if (key.find(u"deliberately broken") == std::u16string::npos) rejected.push_back(utf8(key));
    EXPECT_EQ(rejected, std::vector<std::string>{});
}

// Rules that scan by hand for what their expressions find. Over generated texts, built from the pieces at the
// edges of each part of the expression (line starts and ends, the optional and repeated pieces, what may
// close a match or the end of the text), each changes a text as its expressions do.
TEST(TypographyRules, RulesScannedByHandChangeTextsAsTheirExpressions) {
    // One comparison: the rule's name, a function that gives the expected text, the pieces to
    // build inputs from, and the primary locale to apply the rule in, Russian unless stated.
    struct Scanned {
        std::string_view rule;
        std::function<std::u16string(std::u16string_view)> byExpression;
        std::vector<std::u16string_view> pieces;
        TypographyLocale primary = TypographyLocale::russian;
    };
    // Groups: what stands before, the number, the unit, an optional power, what stands after. The
    // character after the unit is consumed, so in "5 м 6 м" the first length takes the space that
    // the second would need before it, and "6 м" stays as it was. The hand scan has to do the
    // same.
    const JSRegex lengths(
        u"(^|[\\s,.\\(\uF000])(\\d+)[ \\u00A0]?(мм?|см|км|дм|гм|mm?|km|cm|dm)([23²³])?([\\s\\).!?,;\uF000]|$)", "gm");
    // Blanks go only when a line feed follows directly. Before a carriage return or at the end of
    // the text they stay.
    const JSRegex trailingBlanks(u"[ \\t]+\\n", "g");
    const JSRegex opening(u"(\\() +", "g"), closing(u" +\\)", "g");
    // The second digit is consumed by the match, so "2x2x2" becomes "2×2x2": the next x has no
    // digit left before it.
    const JSRegex times(u"(\\d)[ \u00A0]?[xх][ \u00A0]?(\\d)", "g");
    // One space is removed per match: "a !" becomes "a!", but "a  !" keeps one space. Nothing
    // changes after another mark, or when a closing bracket follows, so "a :)" stays. Without the
    // m flag, ^ is the start of the text, not of a line.
    const JSRegex beforeMarks(u"(^|[^!?:;,.…]) ([!?:;,])(?!\\))", "g");
    // The short word must end the text or come before a capital letter: the space in "я аб." at
    // the end of the text becomes a no-break one.
    const JSRegex lastWords(u"([а-яёa-z\\d]) ([а-яёa-zА-ЯЁA-Z]{1,3}[.!?…])( [А-ЯЁA-Z]|$)", "g");
    // The number sits in a lookahead, so a match covers just the letter and the space to be
    // replaced. At the end of a line "я 5" and "Q 12." match, while "я 456" does not, having more
    // than two digits. The closing quotes differ by locale, hence a function.
    const auto lastNumbers = [](std::u16string_view closingQuotes) {
        return JSRegex(
            u"([а-яёa-zА-ЯЁA-Z]) (?=\\d{1,2}[-+−%'\"" + std::u16string(closingQuotes) + u")]?([.!?…]( [А-ЯЁA-Z]|$)|$))",
            "gm");
    };
    const JSRegex russianLastNumbers = lastNumbers(u"»“‘"), englishLastNumbers = lastNumbers(u"”’");
    // Both locales draw from this list, so it holds the closing quotes of each. A quote of the
    // other locale must leave the space alone.
    const std::vector<std::u16string_view> numberPieces = {
        u" ", u"а ", u"Z ", u"Ё ",  u"я 5", u"Q 12.", u"7",  u"1",      u"23",     u"456",
        u"-", u"−",  u"%",  u"'",   u"\"",  u"»",     u"“",  u"”",      u"’",      u")",
        u".", u"…",  u"!",  u". Б", u" x",  u"\n",    u"\r", u"\u2028", u"\u00A0", u"x"};
    // Between 10 and 18 characters may follow +7. "+7  (912)  345-67-89" in the pieces below has
    // exactly 18, the longest that fits. The comma or semicolon after a number is not consumed, so
    // a comma can also open the next match.
    const JSRegex internationalNumbers(u"(^|,| |\uF000)(\\+7[\\d\\(\\) \u00A0-]{10,18})(?=,|;|\uF000|$)", "gm");
    const JSRegex abbreviations(u"(^|\\s|\uF000)([а-яё]{1,3})\\. ?([а-яё]{1,3})\\.", "g");
    // The negative lookahead demands one more lowercase letter after the captured ones. In "Иванов
    // -аб" the group first takes "аб", meets the end, gives back "б" and then matches, while
    // "Иванов -а" has nothing to give back and stays.
    const JSRegex surnames(u"([А-ЯЁ][а-яё]+)\\s-([а-яё]{1,3})(?![^а-яё]|$)", "g");
    // At most three letters right before a Cyrillic one are taken. Of four Latin twins in a row
    // the first stays Latin, as the match starts at the second.
    const JSRegex latinTwins(u"([AaBEeKMHOoPpCcTyXx]{1,3})(?=[А-ЯЁа-яё]+?)", "g");
    // A decimal point turns into a comma only when a sign follows: "12.05%" gives "12,05%", and a
    // bare "12.05" is left alone. The i flag lets a capital X count as well.
    const JSRegex decimals(u"(^|\\s)(\\d+)\\.(\\d+[\\u00A0\\u2009\\u202F ]*?[%‰°×x])", "gim");
    const std::u16string dash = u"(--?|‒|–|—)";
    const JSRegex dashAfterQuote(u"([\"»‘“,])[ |\u00A0]?" + dash + u"[ |\u00A0]", "g");
    const JSRegex dashAtLineStart(u"(^|\uF000)" + dash + u"( |\u00A0)", "gm");
    const JSRegex dashAfterSentence(u"([.…?!])[ \u00A0]" + dash + u"[ \u00A0]", "g");
    // The functions hold the expressions above by reference, so those must outlive this list. A
    // piece listed twice is drawn twice as often, which makes longer runs of it likelier.
    const std::vector<Scanned> rules = {
        {"ru/nbsp/m",
         [&](std::u16string_view text) {
             return lengths.replace(text, [](const JSRegex::Match& m) {
                 std::u16string out =
                     std::u16string(m.group(1)) + std::u16string(m.group(2)) + u"\u00A0" + std::u16string(m.group(3));
                 if (m.group(4) == u"2" || m.group(4) == u"²") out += u"²";
                 if (m.group(4) == u"3" || m.group(4) == u"³") out += u"³";
                 // A no-break space after the unit becomes a plain one, and other endings are
                 // kept. So "12 см2," gives "12", a no-break space and "см²,".
                 return out + (m.group(5) == u"\u00A0" ? u" " : std::u16string(m.group(5)));
             });
         },
         {u"5",  u"12", u"0",  u"9", u" ",      u" ", u"\u00A0", u"\n", u"\r", u"\u2028", u"\t", u",", u".",
          u"(",  u")",  u"!",  u";", u"\uF000", u"м", u"мм",     u"см", u"км", u"дм",     u"гм", u"m", u"mm",
          u"km", u"cm", u"dm", u"с", u"k",      u"2", u"3",      u"²",  u"³",  u"x",      u"я",  u"М", u"\U0001F600"}},
        {"common/space/delTrailingBlanks",
         [&](std::u16string_view text) { return trailingBlanks.replace(text, u"\n"); },
         {u" ", u" ", u"\t", u"\n", u"\n", u"\r", u"\u00A0", u"x", u"\u2028"}},
        {"common/space/bracket",
         [&](std::u16string_view text) { return closing.replace(opening.replace(text, u"("), u")"); },
         {u" ", u" ", u" ", u"(", u")", u"x", u"\u00A0", u"\n", u"\t"}},
        {"common/number/times",
         [&](std::u16string_view text) { return times.replace(text, u"$1×$2"); },
         {u"2", u"15", u"x", u"х", u"X", u" ", u"\u00A0", u"\t", u"a", u"×"}},
        {"common/space/delBeforePunctuation",
         [&](std::u16string_view text) { return beforeMarks.replace(text, u"$1$2"); },
         {u" ", u" ", u"!", u"?", u":", u";", u",", u".", u"…", u")", u"a", u"\n", u"\u00A0"}},
        {"ru/nbsp/abbr",
         [&](std::u16string_view text) {
             const auto join = [](const JSRegex::Match& m) {
                 const std::u16string_view first = m.group(2), second = m.group(3);
                 // These pairs are returned unchanged, but the match still consumes them, so the
                 // search goes on after the second full stop.
                 if ((first == u"дд" && second == u"мм") ||
                     std::set<std::u16string_view>{u"рф", u"ру", u"рус", u"орг", u"укр", u"бг", u"срб"}.contains(
                         second))
                     return std::u16string(m.text());
                 return std::u16string(m.group(1)) + std::u16string(first) + u".\u00A0" + std::u16string(second) + u".";
             };
             // Two passes join chains. In "а. б. в." the first pass consumes "а. б."; the second
             // starts from the new no-break space, which counts as \s, and joins "б." to "в.".
             return abbreviations.replace(abbreviations.replace(text, join), join);
         },
         {u".",  u".",   u" ",   u" ",   u"\u00A0", u"\n",    u"\u2028", u"\uF000", u"т.", u"ё.", u"я",
          u"аб", u"дд.", u"мм.", u"рф.", u"рус.",   u"абвг.", u"Т.",     u"x",      u"\t", u",",  u"\U0001F600"}},
        {"common/nbsp/beforeShortLastWord",
         [&](std::u16string_view text) { return lastWords.replace(text, u"$1\u00A0$2$3"); },
         {u" ",   u"а ",   u"ё ", u"5 ", u"Б ", u"я аб.", u"5 Q!", u" Б.", u"z",  u"Б",      u"Q", u"ab",
          u"абв", u"абвг", u".",  u"!",  u"?",  u"…",     u" Б",   u" q",  u"\n", u"\u00A0", u",", u"\U0001F600"}},
        {"common/nbsp/beforeShortLastNumber",
         [&](std::u16string_view text) { return russianLastNumbers.replace(text, u"$1\u00A0"); }, numberPieces},
        {"common/nbsp/beforeShortLastNumber",
         [&](std::u16string_view text) { return englishLastNumbers.replace(text, u"$1\u00A0"); }, numberPieces,
         TypographyLocale::english},
        {"ru/other/phone-number",
         [&](std::u16string_view text) {
             return internationalNumbers.replace(text, [](const JSRegex::Match& m) {
                 // Keeps the plus and the digits: "+7 495 123-45-67" gives "+74951234567", 12
                 // characters. With another length the text stays as it was.
                 std::u16string digits;
                 std::ranges::copy_if(m.group(2), std::back_inserter(digits),
                                      [](char16_t c) { return c == u'+' || (c >= u'0' && c <= u'9'); });
                 // The number alone is written by the rule itself: where numbers are found is compared here.
                 return digits.size() != 12 ? std::u16string(m.text())
                                            : std::u16string(m.group(1)) + TypographyPhone::process(digits);
             });
         },
         {u"+7",
          u" +7",
          u",+7",
          u"\uF000+7",
          u"\n+7",
          u" +7 495 123-45-67",
          u"+7(812)1234567",
          u"+7 912 345 67 89",
          u"+7 (912)  345-67-89",
          u"+7  (912)  345-67-89",
          u"+",
          u"7",
          u"495",
          u"123-45-67",
          u"(812)",
          u"12",
          u"1",
          u" ",
          u"\u00A0",
          u"-",
          u"(",
          u")",
          u",",
          u";",
          u"\uF000",
          u"\n",
          u"\r",
          u"x",
          u"8"}},
        {"ru/dash/surname",
         [&](std::u16string_view text) { return surnames.replace(text, u"$1\u00A0—$2"); },
         {u"Иванов -", u"Ёж\u00A0-", u"Аб -ая", u"Иванов", u"Ё",  u"П",          u"я",     u"ёж",
          u"аб",       u"а",         u" ",      u"\u00A0", u"\n", u"\t",         u"-",     u" -",
          u"-аб",      u"x",         u"Z",      u".",      u"—",  u"\U0001F600", u"\u2028"}},
        {"ru/typo/switchingKeyboardLayout",
         [&](std::u16string_view text) {
             return latinTwins.replace(text, [](const JSRegex::Match& m) {
                 // The two strings run in parallel, letter for letter. The expression admits only
                 // letters of the first, so the lookup below finds each one; a letter added to the
                 // expression must be added to both.
                 static constexpr std::u16string_view latin = u"AaBEeKMHOoPpCcTyXx", cyrillic = u"АаВЕеКМНОоРрСсТуХх";
                 std::u16string out(m.group(1));
                 for (char16_t& c : out) c = cyrillic[latin.find(c)];
                 return out;
             });
         },
         // Runs of Latin twins of every length, the Cyrillic letters at the edges of the class and outside it.
         {u"A", u"a", u"B", u"E", u"e", u"K", u"M", u"H", u"O", u"o", u"P", u"p", u"C", u"c", u"T", u"y",  u"X", u"x",
          u"b", u"Y", u"z", u"А", u"я", u"Ё", u"ё", u"Я", u"а", u"Ѐ", u"ѐ", u"ђ", u"Ͽ", u" ", u"1", u"\n", u"𐐀"}},
        {"ru/number/comma",
         [&](std::u16string_view text) { return decimals.replace(text, u"$1$2,$3"); },
         {u" 1.5", u"12.05", u"\n3.",   u"1", u"0", u"9", u".", u".", u" ", u" ", u"\u00A0", u"\u2009", u"\u202F",
          u"\t",   u"\n",    u"\u2028", u"%", u"‰", u"°", u"×", u"x", u"X", u"y", u"а",      u",",      u"\u3000"}},
        {"ru/dash/directSpeech",
         [&](std::u16string_view text) {
             // Three passes, each reading the result of the one before: after a quote or comma, at
             // a line start, after a sentence. "- Да" becomes a dash, a no-break space and "Да".
             return dashAfterSentence.replace(
                 dashAtLineStart.replace(dashAfterQuote.replace(text, u"$1\u00A0— "), u"$1—\u00A0"), u"$1 —\u00A0");
         },
         {u"\"", u"»", u"‘", u"“", u",",  u".",  u"…",      u"?",      u"!",      u" ", u" ", u"|", u"\u00A0", u"-",
          u"-",  u"‒", u"–", u"—", u"\n", u"\r", u"\u2028", u"\u2029", u"\uF000", u"a", u"б", u"«", u"\t"}},
    };
    // A fixed seed repeats the same texts on each run with the same standard library. The
    // generator is shared by the whole list, so changing one entry's pieces also changes the texts
    // of the entries after it.
    std::mt19937 random(11);
    for (const Scanned& scanned : rules) {
        // The list of pieces must not be empty, as the upper bound would wrap around.
        std::uniform_int_distribution<std::size_t> piece(0, scanned.pieces.size() - 1), length(1, 14);
        std::size_t changed = 0;
        for (int round = 0; round < 20000; ++round) {
            std::u16string text;
            for (std::size_t n = length(random); n > 0; --n) text += scanned.pieces[piece(random)];
            const std::u16string expected = scanned.byExpression(text);
            changed += expected != text;
            ASSERT_EQ(testing::applyRule(scanned.rule, text, scanned.primary), expected)
                << scanned.rule << ": " << testing::visible(text);
        }
        // Guards against an empty comparison: if the pieces hardly ever formed a match, both sides
        // would agree by doing nothing. More than 1 text in 20 has to change.
        EXPECT_GT(changed, 1000u) << scanned.rule;
    }
}

}  // namespace
}  // namespace tekstush
