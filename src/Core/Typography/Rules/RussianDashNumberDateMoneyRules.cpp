#include "Core/Typography/Rules/RuleHandlers.h"

#include "Core/Foundation/Text.h"
#include "Core/Typography/Rules/RulePieces.h"

#include <bit>
#include <charconv>
#include <map>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Typography rules: Russian dashes, numbers, dates and money.

namespace tekstush::typography {

namespace {

constexpr std::u16string_view monthsGenitive =
    u"января|февраля|марта|апреля|мая|июня|июля|августа|сентября|октября|ноября|декабря";
constexpr std::u16string_view monthsNominative =
    u"январь|февраль|март|апрель|май|июнь|июль|август|сентябрь|октябрь|ноябрь|декабрь";
constexpr std::u16string_view monthsPrepositional =
    u"январе|феврале|марте|апреле|мае|июне|июле|августе|сентябре|октябре|ноябре|декабре";
constexpr std::u16string_view weekdays = u"понедельник|вторник|среда|четверг|пятница|суббота|воскресенье";
// What may follow a joined particle: a no-break space, a space, a mark of the end of a clause, or the end.
constexpr std::u16string_view particleEnd = u"(?=[\u00A0 ,.?:!]|$)";
constexpr std::u16string_view particleEndUnits = u"\u00A0 ,.?:!";

std::u16string s(std::u16string_view piece) {
    return std::u16string(piece);
}

std::optional<int> decimal(std::u16string_view digits) {
    int value = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return digits.empty() ? std::nullopt : std::optional<int>(value);
}

// A range of two names joined by any dash, with or without a space on either side.
std::u16string nameRange(std::u16string_view names) {
    return u"(" + s(names) + u") ?(" + s(dashes) + u") ?(" + s(names) + u")";
}

}  // namespace

std::u16string ruDashMain(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"([ \u00A0])(" + s(dashes) + u")([ \u00A0\\n])", "g");
    return regex.replace(std::move(text), u"\u00A0—$3");
}

std::u16string ruDashYears(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"(\\D|^)(\\d{4})[ \\u00A0]?(" + s(dashes) + u")[ \\u00A0]?(\\d{4})(?=[ \\u00A0]?г)",
                               "g");
    return regex.replace(std::move(text), [](const JSRegex::Match& m) {
        const auto from = decimal(m.group(2)), to = decimal(m.group(4));
        // Only a rising range is a range of years.
        if (!from || !to || *from >= *to) return std::u16string(m.text());
        return s(m.group(1)) + s(m.group(2)) + u"–" + s(m.group(4));
    });
}

std::u16string ruDashWeekday(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(nameRange(weekdays), "gi");
    if (!containsFolded(text, weekdays)) return std::move(text);
    return regex.replace(std::move(text), u"$1–$3");
}

std::u16string ruDashKakto(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"(^|[^А-ЯЁа-яё\\w])([Кк]ак) то" + s(particleEnd), "g");
    return regex.replace(std::move(text), u"$1$2-то");
}

std::u16string ruDashTo(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(
        u"(^|[^А-ЯЁа-яё\\w])([Оо]ткуда|[Кк]уда|[Гг]де|[Кк]огда|[Зз]ачем|[Пп]очему|[Кк]ак|[Кк]ако[ейм]|[Кк]акая|"
        u"[Кк]аки[емх]|[Кк]акими|[Кк]акую|[Чч]то|[Чч]его|[Чч]е[йм]|[Чч]ьим?|[Кк]то|[Кк]ого|[Кк]ому|[Кк]ем)( | -|- )"
        u"(то|либо|нибудь)" +
            s(particleEnd),
        "g");
    return regex.replace(std::move(text), [](const JSRegex::Match& m) {
        const std::u16string joined = s(m.group(2)) + s(m.group(3)) + s(m.group(4));
        if (joined == u"как то" || joined == u"Как то") return s(m.text());
        return s(m.group(1)) + s(m.group(2)) + u"-" + s(m.group(4));
    });
}

std::u16string ruDashTime(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"(^| |\\n)(\\d?\\d:[0-5]\\d)(?:" + s(dashes) + u")(\\d?\\d:[0-5]\\d)" + s(particleEnd),
                               "g");
    return regex.replace(std::move(text), u"$1$2–$3");
}

std::u16string ruDashTaki(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(
        u"(верно|довольно|опять|прямо|так|вс[её]|действительно|неужели)\\s(таки)" + s(particleEnd), "g");
    if (!occursBefore(text, u"таки", particleEndUnits, true)) return std::move(text);
    return regex.replace(std::move(text), u"$1-$2");
}

// /([А-ЯЁ][а-яё]+)\s-([а-яё]{1,3})(?![^а-яё]|$)/g replaced by "$1\u00A0—$2", scanned by hand from each "-": the
// expression had no character to look for first and was searched at every place. A match is a word of a capital
// and small letters, white space, the hyphen and two small letters at least; its white space and hyphen become a
// no-break space and a dash, and it ends one letter before the run of small letters does, three at most.
std::u16string ruDashSurname(std::u16string&& text, TypographyContext&) {
    const auto small = [&](std::size_t at) { return (text[at] >= u'а' && text[at] <= u'я') || text[at] == u'ё'; };
    const auto capital = [&](std::size_t at) { return (text[at] >= u'А' && text[at] <= u'Я') || text[at] == u'Ё'; };
    std::u16string out;
    std::size_t copied = 0, resume = 0;
    for (std::size_t hyphen = text.find(u'-', 1); hyphen != std::u16string::npos;
         hyphen = text.find(u'-', hyphen + 1)) {
        const std::size_t space = hyphen - 1;
        if (!isWhitespace(text[space], WhitespaceSet::javaScript)) continue;
        std::size_t word = space;
        while (word > 0 && small(word - 1)) --word;
        if (word == space || word == 0 || !capital(word - 1) || word - 1 < resume) continue;
        std::size_t run = 0;
        while (hyphen + 1 + run < text.size() && run < 4 && small(hyphen + 1 + run)) ++run;
        if (run < 2) continue;
        out.append(text, copied, space - copied);
        out += u"\u00A0—";
        copied = hyphen + 1;
        resume = hyphen + run;  // the letters taken end one before the run, three at most
    }
    if (copied == 0) return std::move(text);
    out.append(text, copied);
    return out;
}

std::u16string ruDashMonth(std::u16string&& text, TypographyContext&) {
    static const JSRegex nominative(nameRange(monthsNominative), "gi");
    static const JSRegex prepositional(nameRange(monthsPrepositional), "gi");
    static const std::u16string months = s(monthsNominative) + u"|" + s(monthsPrepositional);
    if (!containsFolded(text, months)) return std::move(text);
    return prepositional.replace(nominative.replace(std::move(text), u"$1–$3"), u"$1–$3");
}

std::u16string ruDashKoe(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"(^| |\\n)([Кк]о[ей])\\s([а-яё]{3,})" + s(particleEnd), "g");
    return regex.replace(std::move(text), u"$1$2-$3");
}

std::u16string ruDashKa(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"([a-яё]+) ка(сь)?" + s(particleEnd), "g");
    if (!occursBefore(text, u" ка", s(particleEndUnits) + u"с")) return std::move(text);
    return regex.replace(std::move(text), u"$1-ка$2");
}

std::u16string ruDashIzza(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"(^| |\\n)(И|и)з за" + s(particleEnd), "g");
    return regex.replace(std::move(text), u"$1$2з-за");
}

std::u16string ruDashIzpod(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"(^| |\\n)(И|и)з под" + s(particleEnd), "g");
    return regex.replace(std::move(text), u"$1$2з-под");
}

namespace {

// One past a dash ("-", "--", "‒", "–", "—") at `at` and the unit of `after` that must follow it, or 0.
std::size_t afterDash(std::u16string_view text, std::size_t at, std::u16string_view after) {
    if (at >= text.size()) return 0;
    const char16_t c = text[at];
    if (c != u'-' && c != u'‒' && c != u'–' && c != u'—') return 0;
    // After "--" the unit must follow the second "-": "-" alone is followed by a "-", never one of them.
    const std::size_t next = c == u'-' && at + 1 < text.size() && text[at + 1] == u'-' ? at + 2 : at + 1;
    return next < text.size() && after.contains(text[next]) ? next + 1 : 0;
}

// The first unit at or after `from` that is one of `marks`, or the text's size.
std::size_t nextMark(std::u16string_view text, std::size_t from, std::u16string_view marks) {
#if defined(__SSE2__)
    for (; from + 8 <= text.size(); from += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
        __m128i hit = _mm_setzero_si128();
        for (const char16_t mark : marks)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi16(units, _mm_set1_epi16(static_cast<short>(mark))));
        if (const int mask = _mm_movemask_epi8(hit))
            return from + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask))) / 2;
    }
#endif
    while (from < text.size() && !marks.contains(text[from])) ++from;
    return from;
}

// Each match that `matchAt` finds at a unit, from the left, the search going on after it: it gives the match's
// end, or 0, and puts the text it becomes into its second argument. Every match begins with one of `marks`.
template <class MatchAt>
std::u16string replaceEach(std::u16string&& text, std::u16string_view marks, const MatchAt& matchAt) {
    std::u16string out, replacement;
    std::size_t copied = 0;
    for (std::size_t at = nextMark(text, 0, marks); at < text.size(); at = nextMark(text, at + 1, marks)) {
        const std::size_t end = matchAt(at, replacement);
        if (end == 0) continue;
        if (out.empty()) out.reserve(text.size() + 8);
        out.append(text, copied, at - copied);
        out += replacement;
        copied = end;
        at = end - 1;
    }
    if (out.empty()) return std::move(text);
    out.append(text, copied);
    return out;
}

bool breaksLine(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
}

}  // namespace

// /(["»‘“,])[ |\u00A0]?(dash)[ |\u00A0]/g to "$1\u00A0— ", /(^|\uF000)(dash)( |\u00A0)/gm to "$1—\u00A0" and
// /([.…?!])[ \u00A0](dash)[ \u00A0]/g to "$1 —\u00A0" in turn, scanned by hand: the expressions were tried at
// every comma, quote, label and full stop. Each match begins with its mark and has one way to go on.
std::u16string ruDashDirectSpeech(std::u16string&& text, TypographyContext&) {
    text = replaceEach(std::move(text), u",\"»‘“", [&](std::size_t at, std::u16string& replacement) -> std::size_t {
        const char16_t mark = text[at];
        std::size_t dash = at + 1;
        if (dash < text.size() && (text[dash] == u' ' || text[dash] == u'|' || text[dash] == u'\u00A0')) ++dash;
        const std::size_t end = afterDash(text, dash, u" |\u00A0");
        if (end != 0) replacement = std::u16string(1, mark) + u"\u00A0— ";
        return end;
    });
    // A match at a line start begins with its dash: the text's first unit and every unit after a line end.
    text = replaceEach(std::move(text), u"\uF000-‒–—", [&](std::size_t at, std::u16string& replacement) -> std::size_t {
        const bool label = text[at] == u'\uF000';
        if (!label && at > 0 && !breaksLine(text[at - 1])) return 0;
        const std::size_t end = afterDash(text, label ? at + 1 : at, u" \u00A0");
        if (end != 0) replacement = label ? u"\uF000—\u00A0" : u"—\u00A0";
        return end;
    });
    return replaceEach(std::move(text), u".…?!", [&](std::size_t at, std::u16string& replacement) -> std::size_t {
        const char16_t mark = text[at];
        if (at + 1 == text.size() || (text[at + 1] != u' ' && text[at + 1] != u'\u00A0')) return 0;
        const std::size_t end = afterDash(text, at + 2, u" \u00A0");
        if (end != 0) replacement = std::u16string(1, mark) + u" —\u00A0";
        return end;
    });
}

std::u16string ruDashDecade(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(
        u"(^|\\s)(\\d{3}|\\d)0(" + s(dashes) + u")(\\d{3}|\\d)0(-е[ \\u00A0])(?=г\\.?[ \\u00A0]?г|год)", "g");
    return regex.replace(std::move(text), u"$1$20–$40$5");
}

std::u16string ruDashDe(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"([a-яё]+) де(?=[,.?:!]|[\u00A0 ][^А-ЯЁ]|$)", "g");
    return regex.replace(std::move(text), u"$1-де");
}

std::u16string ruDashDaysMonth(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(
        u"(^|\\s)([123]?\\d)(" + s(dashes) + u")([123]?\\d)[ \\u00A0](" + s(monthsGenitive) + u")", "g");
    return regex.replace(std::move(text), u"$1$2–$4\u00A0$5");
}

std::u16string ruDashCenturies(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"(X|I|V)[ |\u00A0]?(" + s(dashes) + u")[ |\u00A0]?(X|I|V)", "g");
    return regex.replace(std::move(text), u"$1–$3");
}

std::u16string ruOrdinals(std::u16string&& text, TypographyContext& context) {
    static const std::map<std::u16string_view, std::u16string_view> shortEndings = {
        {u"ой", u"й"}, {u"ый", u"й"}, {u"ая", u"я"},   {u"ое", u"е"},   {u"ые", u"е"},   {u"ым", u"м"},
        {u"ом", u"м"}, {u"ых", u"х"}, {u"ого", u"го"}, {u"ому", u"му"}, {u"ыми", u"ми"},
    };
    const JSRegex& regex = perLocales(context, [&] {
        return JSRegex(u"(\\d[%‰]?)-(ый|ой|ая|ое|ые|ым|ом|ых|ого|ому|ыми)(?![" + context.chars() + u"])", "g");
    });
    return regex.replace(std::move(text),
                         [](const JSRegex::Match& m) { return s(m.group(1)) + u"-" + s(shortEndings.at(m.group(2))); });
}

// /(^|\s)(\d+)\.(\d+[\u00A0\u2009\u202F ]*?[%‰°×x])/gim replaced by "$1$2,$3", scanned by hand from each dot: the
// expression was tried at every digit. A match is whole digit runs on both sides of its dot, white space or a
// line start before them, and the sign after the spaces that follow.
std::u16string ruNumberComma(std::u16string&& text, TypographyContext&) {
    const auto isDigit = [&](std::size_t at) { return text[at] >= u'0' && text[at] <= u'9'; };
    for (std::size_t dot = text.find(u'.', 1); dot != std::u16string::npos; dot = text.find(u'.', dot + 1)) {
        if (dot + 1 == text.size() || !isDigit(dot - 1) || !isDigit(dot + 1)) continue;
        std::size_t first = dot - 1;
        while (first > 0 && isDigit(first - 1)) --first;
        if (first > 0 && !isWhitespace(text[first - 1], WhitespaceSet::javaScript)) continue;
        std::size_t sign = dot + 1;
        while (sign < text.size() && isDigit(sign)) ++sign;
        while (sign < text.size() && std::u16string_view(u"\u00A0\u2009\u202F ").contains(text[sign])) ++sign;
        if (sign == text.size() || !std::u16string_view(u"%‰°×xX").contains(text[sign])) continue;
        text[dot] = u',';
    }
    return std::move(text);
}

std::u16string ruDateWeekday(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"(\\d)( |\u00A0)(" + s(monthsGenitive) + u"),( |\u00A0)(" + s(weekdays) + u")", "gi");
    return regex.replace(std::move(text), [](const JSRegex::Match& m) {
        return s(m.group(1)) + s(m.group(2)) + lowercased(m.group(3), "ru") + u"," + s(m.group(4)) +
               lowercased(m.group(5), "ru");
    });
}

std::u16string ruDateFromISO(std::u16string&& text, TypographyContext&) {
    static const JSRegex yearFirst(u"(^|\\D)(\\d{4})(-|\\.|\\/)(\\d{2})(-|\\.|\\/)(\\d{2})(\\D|$)", "gi");
    static const JSRegex monthFirst(u"(^|\\D)(\\d{2})(-|\\/)(\\d{2})(-|\\/)(\\d{4})(\\D|$)", "gi");
    if (!holdsDatePattern(text)) return std::move(text);
    return monthFirst.replace(yearFirst.replace(std::move(text), u"$1$6.$4.$2$7"), u"$1$4.$2.$6$7");
}

std::u16string ruMoneyRuble(std::u16string&& text, TypographyContext&) {
    static const JSRegex whole(u"^(\\d+)( |\\u00A0)?(р|руб)\\.$", "g");
    static const JSRegex beforeMark(u"(\\d+)( |\\u00A0)?(р|руб)\\.(?=[!?,:;])", "g");
    static const JSRegex sentenceEnd(u"(\\d+)( |\\u00A0)?(р|руб)\\.(?=\\s+[A-ЯЁ])", "g");
    std::u16string result = whole.replace(std::move(text), u"$1\u00A0₽");
    result = beforeMark.replace(std::move(result), u"$1\u00A0₽");
    return sentenceEnd.replace(std::move(result), u"$1\u00A0₽.");
}

std::u16string ruMoneyCurrency(std::u16string&& text, TypographyContext&) {
    static const JSRegex signFirst(
        u"(^|[\\D]{2})([$€¥Ұ£₤₽]) ?(\\d+([.,]\\d+)?([ \u00A0\u2009\u202F]\\d{3})*)([ "
        u"\u00A0\u2009\u202F]?(тыс\\.|млн|млрд|трлн))?",
        "gm");
    static const JSRegex signAfter(u"(^|[\\D])(\\d+([.,]\\d+)?) ?([$€¥Ұ£₤₽])", "gm");
    const std::u16string result = signFirst.replace(std::move(text), [](const JSRegex::Match& m) {
        std::u16string out = s(m.group(1)) + s(m.group(3));
        if (!m.group(7).empty()) out += u"\u00A0" + s(m.group(7));
        return out + u"\u00A0" + s(m.group(2));
    });
    return signAfter.replace(std::move(result), u"$1$2\u00A0$4");
}

}  // namespace tekstush::typography
