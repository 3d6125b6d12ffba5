/*
 * Rewrites Russian text one typographic rule at a time: each rule takes the text over and returns
 * it, changed where a pattern matched. Most rules run one or more expressions that are built on
 * the first call and kept for later ones. Abbreviations, lengths in metres and mistyped Latin
 * letters are instead scanned by hand, so that costly searches are avoided. Some rules first ask a
 * cheap test from the shared pieces whether a match is possible at all. Only the rule that splits
 * a year from "год" looks at the context, for its letter set; the others depend on the text alone.
 */
#include "Core/Typography/Rules/RuleHandlers.h"

#include "Core/Foundation/Text.h"
#include "Core/Typography/Rules/RulePieces.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

// Typography rules: Russian no-break spaces, punctuation, spaces, symbols, other and typos.

namespace tekstush::typography {

namespace {

// Copies a view into a string so that match groups and constants can be joined with +.
std::u16string owned(std::u16string_view piece) {
    return std::u16string(piece);
}

}  // namespace

// nbsp

std::u16string ruNbspYear(std::u16string&& text, TypographyContext&) {
    // The unit before the four digits must not be a digit, so "12020 г" is left alone. The
    // separator after "г" keeps words such as "2020 год" out; it is captured and written back.
    static const JSRegex regex(u"(^|\\D)(\\d{4}) ?г([ ,;.\\n]|$)", "g");
    return regex.replace(std::move(text), u"$1$2\u00A0г$3");
}

std::u16string ruNbspSee(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"(^|\\s|\uF000|\\()(см|им)\\.[ \\u00A0]?([а-яё0-9a-z]+)([\\s.,?!]|$)", "gi");
    return regex.replace(std::move(text), [](const JSRegex::Match& m) {
        // White space before the word may itself be a no-break space; it becomes a plain one, so
        // the line can break before "см." but not after it.
        const std::u16string before = m.group(1) == u"\u00A0" ? u" " : owned(m.group(1));
        return before + owned(m.group(2)) + u".\u00A0" + owned(m.group(3)) + owned(m.group(4));
    });
}

std::u16string ruNbspRubleKopek(std::u16string&& text, TypographyContext&) {
    // The currency word is only looked ahead at, so it stays as typed. The space is optional:
    // "5руб." and "5 руб." both gain the no-break space.
    static const JSRegex regex(u"(\\d) ?(?=(руб|коп)\\.)", "g");
    return regex.replace(std::move(text), u"$1\u00A0");
}

std::u16string ruNbspPS(std::u16string&& text, TypographyContext&) {
    // The letters are written anew as Latin capitals whatever their case was, and a colon after
    // the last dot is dropped. The second group tells "P. P. S." from "P. S.", and the closing
    // space is required and put back.
    static const JSRegex regex(u"(^|\\s|\uF000)[pз]\\.[ \\u00A0]?([pз]\\.[ \\u00A0]?)?[sы]\\.:? ", "gim");
    return regex.replace(std::move(text), [](const JSRegex::Match& m) {
        return owned(m.group(1)) + (m.group(2).empty() ? u"P.\u00A0S. " : u"P.\u00A0P.\u00A0S. ");
    });
}

std::u16string ruNbspPage(std::u16string&& text, TypographyContext&) {
    // A separator or line end must close the number, so "стр. 5а" does not match, while "рис.3"
    // gains a no-break space it never had.
    static const JSRegex regex(u"(^|[)\\s\uF000])(стр|гл|рис|илл?|ст|п|c)\\. *(\\d+)([\\s.,?!;:]|$)", "gim");
    return regex.replace(std::move(text), u"$1$2.\u00A0$3$4");
}

std::u16string ruNbspOOO(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"(^|[^a-яёA-ЯЁ])(ООО|ОАО|ЗАО|НИИ|ПБОЮЛ) ", "g");
    return regex.replace(std::move(text), u"$1$2\u00A0");
}

std::u16string ruNbspMln(std::u16string&& text, TypographyContext&) {
    // A dot, white space or the end must follow the short form, which leaves "5 тысяч" untouched.
    static const JSRegex regex(u"(\\d) ?(тыс|млн|млрд|трлн)(\\.|\\s|$)", "gi");
    return regex.replace(std::move(text), u"$1\u00A0$2$3");
}

std::u16string ruNbspInitials(std::u16string&& text, TypographyContext&) {
    // Any spacing between the parts gives one result: "А.С.Пушкин" and "А. С. Пушкин" both get a
    // no-break space after each initial. The surname needs a capital and at least one small
    // letter.
    static const JSRegex regex(
        u"(^|[(\u00A0\u202F «„‚\uF000\"])([А-ЯЁ])\\.[\u00A0\u202F ]?([А-ЯЁ])\\.[\u00A0\u202F ]?([А-ЯЁ][а-яё]+)", "gm");
    return regex.replace(std::move(text), u"$1$2.\u00A0$3.\u00A0$4");
}

std::u16string ruNbspDayMonth(std::u16string&& text, TypographyContext&) {
    // Only the beginning of the month is compared, so "5 января" matches through "янв" and the
    // rest of the word stays in place.
    static const JSRegex regex(u"(\\d{1,2}) (янв|фев|мар|апр|ма[ейя]|июн|июл|авг|сен|окт|ноя|дек)", "gi");
    return regex.replace(std::move(text), u"$1\u00A0$2");
}

std::u16string ruNbspCenturies(std::u16string&& text, TypographyContext&) {
    static const JSRegex one(u"(^|\\s)([VIX]+)[ \\u00A0]?в\\.?(?=[,;:?!\"‘“»]|$)", "gm");
    static const JSRegex range(
        u"(^|\\s)([VIX]+)(" + owned(dashes) + u")([VIX]+)[ \\u00A0]?в\\.?([ \\u00A0]?в\\.?)?(?=[,;:?!\"‘“»]|$)", "gm");
    // The tests are cheaper than the expressions and choose which of them to run.
    RomanNumeralsFollowed numerals = romanNumeralsFollowed(text);
    if (numerals.byCentury) {
        text = one.replace(std::move(text), u"$1$2\u00A0в.");
        // The first replacement changed the text, so the earlier answer no longer describes it and
        // is asked for again before the range is tried.
        numerals = romanNumeralsFollowed(text);
    }
    // The second mark is optional in the expression, so "X-XX в", "X-XX вв." and "X-XX в. в." all
    // end in "вв."; the dash is kept as typed.
    if (numerals.byRange) text = range.replace(std::move(text), u"$1$2$3$4\u00A0вв.");
    return std::move(text);
}

std::u16string ruNbspAfterNumberSign(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"№[ \\u00A0\\u2009]?(\\d|п\\/п)", "g");
    return regex.replace(std::move(text), u"№\u202F$1");
}

std::u16string ruNbspAddr(std::u16string&& text, TypographyContext&) {
    // The steps run in this order, each on the result of the one before. "д. 5" gets its no-break
    // space in the first step, and the sixth, which also knows "д", then skips it because it
    // accepts only plain spaces after the dot. The last step wants a non-digit before the space,
    // so the "г." of "2020 г. Москва" is not taken for a city.
    static const std::array<std::pair<JSRegex, std::u16string_view>, 7> steps = {{
        {JSRegex(u"(\\s|^)(дом|д\\.|кв\\.|под\\.|п-д) *(\\d+)", "gi"), u"$1$2\u00A0$3"},
        {JSRegex(u"(\\s|^)(мкр-н|мк-н|мкр\\.|мкрн)\\s", "gi"), u"$1$2\u00A0"},
        {JSRegex(u"(\\s|^)(эт\\.) *(-?\\d+)", "gi"), u"$1$2\u00A0$3"},
        {JSRegex(u"(\\s|^)(\\d+) +этаж([^а-яё]|$)", "gi"), u"$1$2\u00A0этаж$3"},
        {JSRegex(u"(\\s|^)литер\\s([А-Я]|$)", "gi"), u"$1литер\u00A0$2"},
        {JSRegex(u"(\\s|^)(обл|кр|ст|пос|с|д|ул|пер|пр|пр-т|просп|пл|бул|б-р|наб|ш|туп|оф|комн?|уч|вл|влад|стр|кор)\\. "
                 u"*([а-яёa-z\\d]+)",
                 "gi"),
         u"$1$2.\u00A0$3"},
        {JSRegex(u"(\\D[ \\u00A0]|^)г\\. ?([А-ЯЁ])", "gm"), u"$1г.\u00A0$2"},
    }};
    std::u16string result = std::move(text);
    for (const auto& [regex, replacement] : steps) result = regex.replace(std::move(result), replacement);
    return result;
}

namespace {

// "ё" lies outside the range "а" to "я" in Unicode and needs its own test.
bool isSmallRussianLetter(char16_t c) {
    return (c >= u'а' && c <= u'я') || c == u'ё';
}

// /(^|\s|\uF000)([а-яё]{1,3})\. ?([а-яё]{1,3})\./g, scanned by hand from each dot: the expression was tried at
// every white-space character. A match's pieces are runs of one to three letters each closed by a dot, the
// first standing at the start of the text or after white space not taken by the last match.
template <class Join>
std::u16string joinAbbreviations(std::u16string&& text, const Join& join) {
    // Counts the small letters from a place but stops at four, which is enough to tell that a run
    // is longer than three.
    const auto lettersFrom = [&](std::size_t at) {
        std::size_t end = at;
        while (end < text.size() && end < at + 4 && isSmallRussianLetter(text[end])) ++end;
        return end - at;
    };
    std::u16string out;
    // `copied` is the end of the input already written to the output; `resume` is the end of the
    // last match, whose units may not open another one.
    std::size_t copied = 0, resume = 0;
    for (std::size_t dot = text.find(u'.'); dot != std::u16string::npos; dot = text.find(u'.', dot + 1)) {
        std::size_t first = dot;
        while (first > 0 && dot - first < 4 && isSmallRussianLetter(text[first - 1])) --first;
        // No letter before the dot, or more than three, is not an abbreviation.
        if (first == dot || dot - first > 3) continue;
        if (first > 0) {
            const char16_t before = text[first - 1];
            if (first - 1 < resume || (before != u'\uF000' && !isWhitespace(before, WhitespaceSet::javaScript)))
                continue;
        }
        const std::size_t second = dot + 1 < text.size() && text[dot + 1] == u' ' ? dot + 2 : dot + 1;
        const std::size_t length = lettersFrom(second);
        // The second word must be closed by its own dot, so the "г" of "т. город" never counts as
        // one.
        if (length == 0 || length > 3 || second + length >= text.size() || text[second + length] != u'.') continue;
        const std::u16string_view firstWord = std::u16string_view(text).substr(first, dot - first),
                                  secondWord = std::u16string_view(text).substr(second, length);
        if (join(firstWord, secondWord)) {
            // Writes up to the first dot, then the dot with a no-break space. Copying goes on from
            // the second word, so an optional space between them is dropped.
            out.append(text, copied, dot - copied);
            out += u".\u00A0";
            copied = second;
        }
        // A pair that `join` refuses is still used up, as a match of the expression would be. The
        // search goes on after the second word's dot.
        resume = second + length + 1;
        dot = second + length;
    }
    // A joined pair sets `copied` to 2 at least, so 0 means that nothing changed.
    if (copied == 0) return std::move(text);
    out.append(text, copied);
    return out;
}

}  // namespace

std::u16string ruNbspAbbr(std::u16string&& text, TypographyContext&) {
    // These endings are compared with the second word only, so "мвд.рф." stays in one piece.
    static constexpr std::array<std::u16string_view, 7> exceptions = {u"рф",  u"ру", u"рус", u"орг",
                                                                      u"укр", u"бг", u"срб"};
    const auto join = [](std::u16string_view first, std::u16string_view second) {
        // Domain names and the date mask are not abbreviations.
        return !(first == u"дд" && second == u"мм") && std::ranges::find(exceptions, second) == exceptions.end();
    };
    // One pass joins separate pairs: "а. б. в. г." becomes "а." with "б." and "в." with "г.". The
    // second pass starts afresh, takes the new no-break space before "б." as white space and joins
    // "б." to "в.".
    return joinAbbreviations(joinAbbreviations(std::move(text), join), join);
}

std::u16string ruNbspYears(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(
        u"(^|\\D)(\\d{4})(" + owned(dashes) + u")(\\d{4})[ \\u00A0]?г\\.?([ \\u00A0]?г\\.)?(?=[,;:?!\"‘“»\\s]|$)",
        "gm");
    // The expression runs only when a year range is present. It takes "г", "г." and "гг." alike
    // and always writes "гг.", keeping the dash as typed.
    if (!holdsYearRange(text)) return std::move(text);
    return regex.replace(std::move(text), u"$1$2$3$4\u00A0гг.");
}

namespace {

// The same four units after which ^ matches in a multiline JavaScript expression.
bool isLineEnd(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
}

// A unit of length that begins at a given place and what follows it, as /(мм?|см|км|дм|гм|mm?|km|cm|dm)([23²³])?
// ([\s\).!?,;\uF000]|$)/ takes them: the units in that order, the longer first, a power before none.
struct Length {
    // Position one past the unit's letters, counted in the whole text.
    std::size_t unitEnd;
    // "2", "3", "²" or "³", or empty without a power. Both views point into the searched text and
    // hold only while it is unchanged.
    std::u16string_view power;
    std::u16string_view after;  // empty at the end of the text
    // One past the closing unit, or the text's size when nothing follows.
    std::size_t end;
};

// `at` may equal the text's size, which finds nothing, but must not exceed it.
std::optional<Length> lengthAt(std::u16string_view text, std::size_t at) {
    // An empty view means the end of the text and counts as a proper close; nullopt means that
    // something else follows and the length does not match.
    const auto after = [&](std::size_t p) -> std::optional<std::u16string_view> {
        if (p == text.size()) return std::u16string_view();
        const char16_t c = text[p];
        if (isWhitespace(c, WhitespaceSet::javaScript) || std::u16string_view(u").!?,;\uF000").contains(c))
            return text.substr(p, 1);
        return std::nullopt;
    };
    const auto rest = [&](std::size_t unitEnd) -> std::optional<Length> {
        // For "м2," the power is "2" and the close is ",". In "м25" the "5" closes nothing, and
        // the attempt without a power fails on the "2".
        if (unitEnd < text.size() && std::u16string_view(u"23²³").contains(text[unitEnd]))
            if (const auto closing = after(unitEnd + 1))
                return Length{unitEnd, text.substr(unitEnd, 1), *closing, unitEnd + 1 + closing->size()};
        if (const auto closing = after(unitEnd)) return Length{unitEnd, {}, *closing, unitEnd + closing->size()};
        return std::nullopt;
    };
    static constexpr std::u16string_view units[] = {u"мм", u"м", u"см", u"км", u"дм", u"гм",
                                                    u"mm", u"m", u"km", u"cm", u"dm"};
    // A unit whose continuation fails does not end the search; the shorter ones are tried after
    // it, as the expression would backtrack.
    for (const std::u16string_view unit : units)
        if (text.substr(at).starts_with(unit))
            if (auto found = rest(at + unit.size())) return found;
    return std::nullopt;
}

}  // namespace

// /(^|[\s,.\(\uF000])(\d+)[ \u00A0]?(мм?|см|км|дм|гм|mm?|km|cm|dm)([23²³])?([\s\).!?,;\uF000]|$)/gm scanned by hand:
// the expression has no character to look for first, and was tried at every place of the text.
std::u16string ruNbspM(std::u16string&& text, TypographyContext&) {
    // These are the first letters of the units, so without a digit before one of them there is no
    // match.
    if (!digitBefore(text, u"мскдгmkcd")) return std::move(text);
    const std::u16string_view view = text;
    const auto opens = [](char16_t c) {
        return isWhitespace(c, WhitespaceSet::javaScript) || c == u',' || c == u'.' || c == u'(' || c == u'\uF000';
    };
    std::u16string out;
    std::size_t copied = 0;
    for (std::size_t start = 0; start < view.size();) {
        // The number begins at the start or just after it.
        if (!isAsciiDigit(view[start])) {
            // Jumps to the unit just before the next digit, since that unit may be the one that
            // opens the match. In "до 5 м" the scan goes from 0 to the space at 2.
            const std::size_t digit = nextDigit(view, start + 1);
            if (digit == view.size()) break;
            start = digit - 1;
        }
        std::optional<std::size_t> next;
        // The start of a line first, then a character that opens, as the alternatives go.
        for (const bool lineStart : {true, false}) {
            if (lineStart ? start != 0 && !isLineEnd(view[start - 1]) : !opens(view[start])) continue;
            // At a line start the number begins right here; otherwise the opening character comes
            // first and the number begins after it.
            const std::size_t digits = lineStart ? start : start + 1;
            std::size_t number = digits;
            while (number < view.size() && isAsciiDigit(view[number])) ++number;
            if (number == digits) continue;
            std::size_t unit = number;
            if (unit < view.size() && (view[unit] == u' ' || view[unit] == u'\u00A0')) ++unit;
            const std::optional<Length> found = lengthAt(view, unit);
            if (!found) continue;
            // Copies through the number, then puts one no-break space in place of the optional
            // space.
            out.append(view.substr(copied, number - copied));
            out += u'\u00A0';
            out.append(view.substr(unit, found->unitEnd - unit));
            if (found->power == u"2" || found->power == u"²")
                out += u'²';
            else if (found->power == u"3" || found->power == u"³")
                out += u'³';
            // A no-break space after the length becomes a plain one, so that the line may break
            // there.
            out += found->after == u"\u00A0" ? u" " : found->after;
            copied = found->end;
            // The closing unit belongs to this match and cannot open the next one.
            next = found->end;
            break;
        }
        start = next.value_or(start + 1);
    }
    if (copied == 0) return std::move(text);
    out.append(view.substr(copied));
    return out;
}

std::u16string ruNbspBeforeParticle(std::u16string&& text, TypographyContext&) {
    // Binds a particle to the word before it. The second expression also takes the space after the
    // particle and always writes a plain one, so the line breaks after "бы" and not before it.
    static const JSRegex beforeMark(u"([А-ЯЁа-яё]) (ли|ль|же|ж|бы|б)(?=[,;:?!\"‘“»])", "g");
    static const JSRegex betweenSpaces(u"([А-ЯЁа-яё])[ \u00A0](ли|ль|же|ж|бы|б)[ \u00A0]", "g");
    return betweenSpaces.replace(beforeMark.replace(std::move(text), u"$1\u00A0$2"), u"$1\u00A0$2 ");
}

// punctuation

std::u16string ruHellipQuestion(std::u16string&& text, TypographyContext&) {
    static const JSRegex beforeComma(u"(^|[^.])(\\.\\.\\.|…),", "g");
    static const JSRegex afterMark(u"(!|\\?)(\\.\\.\\.|…)(?=[^.]|$)", "g");
    // The comma goes first: "?...," becomes "?…" and then "?..". In the other order the comma
    // would follow two dots only and stay.
    return afterMark.replace(beforeComma.replace(std::move(text), u"$1…"), u"$1..");
}

std::u16string ruExclamation(std::u16string&& text, TypographyContext&) {
    // The neighbours make the counts exact: two marks become one, four become three, and three
    // stay as they are.
    static const JSRegex two(u"(^|[^!])!{2}($|[^!])", "gm");
    static const JSRegex four(u"(^|[^!])!{4}($|[^!])", "gm");
    return four.replace(two.replace(std::move(text), u"$1!$2"), u"$1!!!$2");
}

std::u16string ruAno(std::u16string&& text, TypographyContext&) {
    // The character before the white space must not be a mark, dash, opening bracket or label
    // edge, so no comma is added after one that is already there. "белый но старый" becomes
    // "белый, но старый".
    static const JSRegex regex(u"([^«„[(!?,:;\\-‒–—\\s\uF000])(\\s+)(а|но)(?= |\\u00A0|\\n)", "g");
    if (!occursBefore(text, u"а", u" \u00A0\n", true) && !occursBefore(text, u"но", u" \u00A0\n", true))
        return std::move(text);
    return regex.replace(std::move(text), u"$1,$2$3");
}

std::u16string ruExclamationQuestion(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"(^|[^!])!\\?([^?]|$)", "g");
    return regex.replace(std::move(text), u"$1?!$2");
}

// space

std::u16string ruSpaceYear(std::u16string&& text, TypographyContext& context) {
    // The letter set comes from the context, hence one expression for each list of locales. The
    // fourth group is the ending inside the third, so the replacement skips it: "2020году" gives
    // "2020 году".
    const JSRegex& regex = perLocales(context, [&] {
        return JSRegex(u"(^| |\\u00A0)(\\d{3,4})(год([ауе]|ом)?)([^" + context.chars() + u"]|$)", "g");
    });
    return regex.replace(std::move(text), u"$1$2 $3$5");
}

std::u16string ruAfterHellip(std::u16string&& text, TypographyContext&) {
    // A small letter before and a capital after mark a new sentence: "да...Нет" becomes "да...
    // Нет". The second expression handles "?.." and "!..", whatever the case of the next letter.
    static const JSRegex betweenLetters(u"([а-яё])(\\.\\.\\.|…)([А-ЯЁ])", "g");
    static const JSRegex afterMark(u"([?!]\\.\\.)([а-яёa-z])", "gi");
    return afterMark.replace(betweenLetters.replace(std::move(text), u"$1$2 $3"), u"$1 $2");
}

// symbols

std::u16string ruNN(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"№№", "g");
    return regex.replace(std::move(text), u"№");
}

// other

std::u16string ruAccent(std::u16string&& text, TypographyContext&) {
    // A single capital vowel after a small letter is read as a stress mark: "зАмок" becomes
    // "за́мок". The combining accent U+0301 must come directly after its vowel. Another capital
    // after the vowel rules the match out.
    static const JSRegex regex(u"([а-яё])([АЕЁИОУЫЭЮЯ])([^А-ЯЁ\\w]|$)", "g");
    return regex.replace(std::move(text), [](const JSRegex::Match& m) {
        return owned(m.group(1)) + lowercased(m.group(2), "ru") + u"\u0301" + owned(m.group(3));
    });
}

// typo

// /([AaBEeKMHOoPpCcTyXx]{1,3})(?=[А-ЯЁа-яё]+?)/g with each letter given its Cyrillic twin, scanned by hand:
// the expression was tried at every such letter, and Latin letters are rare in Russian text. A run of them
// matches only where a Cyrillic letter follows it, and then with its last three letters at most.
std::u16string ruSwitchingKeyboardLayout(std::u16string&& text, TypographyContext&) {
    // The two strings are paired by position, so a letter added to one needs its twin at the same
    // index in the other.
    static constexpr std::u16string_view latin = u"AaBEeKMHOoPpCcTyXx";
    static constexpr std::u16string_view cyrillic = u"АаВЕеКМНОоРрСсТуХх";
    // A set of ASCII characters as 128 bits: the upper bits of the character choose the word, the
    // lower six the bit. "A" is 65, so word 1, bit 1.
    static constexpr std::array<std::uint64_t, 2> twins = [] {
        std::array<std::uint64_t, 2> out{};
        for (const char16_t c : latin) out[c >> 6] |= std::uint64_t{1} << (c & 63);
        return out;
    }();
    // The bound is tested first, as a larger unit would index past the two words.
    const auto hasTwin = [](char16_t c) { return c < 0x80 && ((twins[c >> 6] >> (c & 63)) & 1); };
    const auto isCyrillicLetter = [](char16_t c) { return (c >= u'А' && c <= u'я') || c == u'Ё' || c == u'ё'; };
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!hasTwin(text[at])) continue;
        std::size_t end = at + 1;
        while (end < text.size() && hasTwin(text[end])) ++end;
        // Only the last three letters of a run change. For Latin "xopo" before "шо", the run is 0
        // to 4 and replacing starts at 1. The inner minimum keeps the subtraction from going below
        // zero.
        if (end < text.size() && isCyrillicLetter(text[end]))
            for (std::size_t i = std::max(at, end - std::min<std::size_t>(end, 3)); i < end; ++i)
                text[i] = cyrillic[latin.find(text[i])];
        // The unit at `end` has no twin, as the run stopped there, so the loop's own step may pass
        // over it.
        at = end;
    }
    return std::move(text);
}

}  // namespace tekstush::typography
