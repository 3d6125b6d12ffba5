/*
 * Rewrites runs of characters in a UTF-16 text into their typographic forms: signs, arrows,
 * dashes, ellipses, quotes and grouped digits. Each function takes over the string it is given,
 * usually passes it through one or more global replacements, and returns the result, so an
 * untouched text can travel on without a copy. None calls another; where one applies several
 * expressions, each sees the output of the one before. Fixed expressions are function statics
 * built on first use, while those that depend on letters or quote marks come through perLocales
 * with the context.
 */
#include "Core/Typography/Rules/RuleHandlers.h"

#include "Core/Typography/Rules/RulePieces.h"
#include "Core/Typography/Rules/TypographyQuotes.h"

#include <utility>

// Typography rules: common punctuation, numbers and symbols.

namespace tekstush::typography {

std::u16string delBOM(std::u16string&& text, TypographyContext&) {
    if (!text.empty() && text.front() == u'\uFEFF') return text.substr(1);
    return std::move(text);
}

std::u16string copy(std::u16string&& text, TypographyContext&) {
    static const JSRegex registered(u"\\(r\\)", "gi");
    static const JSRegex copyright(u"(copyright )?\\((c|с)\\)", "gi");
    static const JSRegex trademark(u"\\(tm\\)", "gi");
    return trademark.replace(copyright.replace(registered.replace(std::move(text), u"®"), u"©"), u"™");
}

std::u16string cf(std::u16string&& text, TypographyContext&) {
    // The character before the number and the one after the letter are captured and put back; only
    // the optional space is lost, so "+20 C," becomes "+20", a thin space, "°C,".
    static const JSRegex regex(
        u"(^|[\\s(\\[+≈±−—–\\-])(\\d+(?:[.,]\\d+)?)[ \\u00A0\\u2009]?(C|F)([\\W\\s.,:!?\")\\]]|$)", "mg");
    return regex.replace(std::move(text), u"$1$2\u2009°$3$4");
}

std::u16string arrow(std::u16string&& text, TypographyContext&) {
    // The guards on both sides leave longer runs alone: "-->" and "->>" stay as typed.
    static const JSRegex right(u"(^|[^-])->(?!>)", "g");
    static const JSRegex left(u"(^|[^<])<-(?!-)", "g");
    return left.replace(right.replace(std::move(text), u"$1→"), u"$1←");
}

// /(\d)[ \u00A0]?[xх][ \u00A0]?(\d)/g replaced by "$1×$2", scanned by hand: the expression was tried at every
// digit. Each optional space is taken only where what must follow it does.
std::u16string times(std::u16string&& text, TypographyContext&) {
    const auto isSpace = [&](std::size_t at) {
        return at < text.size() && (text[at] == u' ' || text[at] == u'\u00A0');
    };
    const auto isDigitAt = [&](std::size_t at) { return at < text.size() && isAsciiDigit(text[at]); };
    std::u16string out;
    std::size_t copied = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!isAsciiDigit(text[at])) continue;
        std::size_t sign = at + 1;
        // Taking the space without looking ahead is harmless: a space is never the sign, so the
        // next test fails either way.
        if (isSpace(sign)) ++sign;
        if (sign >= text.size() || (text[sign] != u'x' && text[sign] != u'х')) continue;
        std::size_t second = sign + 1;
        if (isSpace(second) && isDigitAt(second + 1)) ++second;
        if (!isDigitAt(second)) continue;
        out.append(text, copied, at + 1 - copied);
        out += u'×';
        out += text[second];
        copied = second + 1;
        // The second digit is spent, as in a regex match, and the loop moves past it. In
        // "10x20x30" the 0 of 20 is still free to open the second match.
        at = second;
    }
    // A match ends at index 3 or later, so zero means nothing was replaced.
    if (copied == 0) return std::move(text);
    out.append(text, copied);
    return out;
}

std::u16string mathSigns(std::u16string&& text, TypographyContext&) {
    // Order matters: "<=>" must go before "<=", which would otherwise turn it into "≤>".
    static const std::vector<std::pair<JSRegex, std::u16string_view>> table = {
        {JSRegex(u"!=", "g"), u"≠"}, {JSRegex(u"<=>", "g"), u"⇔"},
        {JSRegex(u"<=", "g"), u"≤"}, {JSRegex(u"(^|[^=])>=", "g"), u"$1≥"},
        {JSRegex(u"<<", "g"), u"≪"}, {JSRegex(u">>", "g"), u"≫"},
        {JSRegex(u"~=", "g"), u"≅"}, {JSRegex(u"(^|[^+])\\+-", "g"), u"$1±"},
    };
    std::u16string result = std::move(text);
    for (const auto& [regex, replacement] : table) result = regex.replace(std::move(result), replacement);
    return result;
}

std::u16string fraction(std::u16string&& text, TypographyContext&) {
    // The \D guards keep longer numbers whole: "11/2" and "1/25" do not match.
    static const JSRegex half(u"(^|\\D)1\\/2(\\D|$)", "g");
    static const JSRegex quarter(u"(^|\\D)1\\/4(\\D|$)", "g");
    static const JSRegex threeQuarters(u"(^|\\D)3\\/4(\\D|$)", "g");
    return threeQuarters.replace(quarter.replace(half.replace(std::move(text), u"$1½$2"), u"$1¼$2"), u"$1¾$2");
}

std::u16string enDashMain(std::u16string&& text, TypographyContext&) {
    // The space before the dash becomes non-breaking, so the dash cannot begin a line; the one
    // after is kept as typed.
    static const JSRegex regex(u"[ \u00A0](--?|‒|–|—)([ \u00A0\\n])", "g");
    return regex.replace(std::move(text), u"\u00A0—$2");
}

std::u16string hellip(std::u16string&& text, TypographyContext& context) {
    // Four dots become "…." here but a lone "…" in the Russian form. Five or more match neither.
    static const JSRegex english(u"(^|[^.])\\.{3}(\\.?)(?=[^.]|$)", "g");
    static const JSRegex russian(u"(^|[^.])\\.{3,4}(?=[^.]|$)", "g");
    return isRussianPrimary(context) ? russian.replace(std::move(text), u"$1…")
                                     : english.replace(std::move(text), u"$1…$2");
}

std::u16string delDoublePunctuation(std::u16string&& text, TypographyContext&) {
    // Only exact pairs shrink; three or more of a mark stay. Two dots after "!" or "?" also stay,
    // so "?.." is kept.
    static const std::vector<std::pair<JSRegex, std::u16string_view>> table = {
        {JSRegex(u"(^|[^,]),,(?!,)", "g"), u"$1,"},         {JSRegex(u"(^|[^:])::(?!:)", "g"), u"$1:"},
        {JSRegex(u"(^|[^!?.])\\.\\.(?!\\.)", "g"), u"$1."}, {JSRegex(u"(^|[^;]);;(?!;)", "g"), u"$1;"},
        {JSRegex(u"(^|[^?])\\?\\?(?!\\?)", "g"), u"$1?"},
    };
    std::u16string result = std::move(text);
    for (const auto& [regex, replacement] : table) result = regex.replace(std::move(result), replacement);
    return result;
}

std::u16string apostrophe(std::u16string&& text, TypographyContext& context) {
    const JSRegex& regex = perLocales(context, [&] {
        const std::u16string letters = context.chars();
        // A letter is required on both sides, so a quote at the edge of a word is left alone. The
        // letters go into the class unescaped.
        return JSRegex(u"([" + letters + u"])'([" + letters + u"])", "gi");
    });
    return regex.replace(std::move(text), u"$1’$2");
}

// Moves quote marks from just inside a link to just outside it: with « and » as the marks, <a
// href="x">«text»</a> becomes «<a href="x">text</a>».
std::u16string quoteLink(std::u16string&& text, TypographyContext& context) {
    const JSRegex& regex = perLocales(context, [&] {
        const TypographyQuoteData marks = TypographyQuoteData::of(primaryLocale(context));
        // Uses at most the first two marks of a side, and needs at least one, since marks[0] is
        // read unchecked.
        const auto alternatives = [](std::u16string_view marks) {
            std::u16string out(1, marks[0]);
            if (marks.size() > 1) out += std::u16string(u"|") + marks[1];
            return out;
        };
        return JSRegex(
            u"(<[aA]\\s[^>]*?>)(" + alternatives(marks.left) + u")([^]*?)(" + alternatives(marks.right) + u")(</[aA]>)",
            "g");
    });
    return regex.replace(std::move(text), u"$2$1$3$5$4");
}

std::u16string digitGrouping(std::u16string&& text, TypographyContext&) {
    // The optional space in the final lookahead stops backtracking to a shorter number: "1 234
    // 567-89" cannot settle for "1 234", because a space and a digit follow it.
    static const JSRegex spaced(u"(^ ?|\\D |\uF000)(\\d{1,3}([ \\u00A0\\u202F\\u2009]\\d{3})+)(?! ?[\\d-])", "gm");
    static const JSRegex space(u"\\s", "g");
    // Four-digit numbers are left ungrouped. Numbers spaced by the first pass have no run of five
    // digits, so this pass skips them.
    static const JSRegex longNumber(u"(\\d{5,}([.,]\\d+)?)", "g");
    // Marks a digit followed by a multiple of three digits up to the end: "1234567" gets its gaps
    // after 1 and 4.
    static const JSRegex thousands(u"(\\d)(?=(\\d{3})+([^\\d]|$))", "g");
    std::u16string result = spaced.replace(std::move(text), [](const JSRegex::Match& m) {
        return std::u16string(m.group(1)) + space.replace(m.group(2), u"\u202F");
    });
    return longNumber.replace(std::move(result), [](const JSRegex::Match& m) {
        const std::u16string_view number = m.group(1);
        const std::size_t marker = number.find_first_of(u".,");
        // Without a marker, npos makes this the whole number. Otherwise the tail is appended
        // unchanged: "12345.6789" is grouped as 12 345 and then ".6789".
        const std::u16string_view integer = number.substr(0, marker);
        std::u16string grouped = thousands.replace(integer, u"$1\u202F");
        if (marker != std::u16string_view::npos) grouped += number.substr(marker);
        return grouped;
    });
}

std::u16string repeatWord(std::u16string&& text, TypographyContext& context) {
    const JSRegex& regex = perLocales(context, [&] {
        const std::u16string edge = u"[;:,.?! \u00A0\n«‹»›„“‟”\"]";
        // The backreference ignores case and the first spelling is kept: "The the cat" becomes
        // "The cat". The closing edge protects "the theme", where the repeat is only the start of
        // a longer word.
        return JSRegex(u"(" + edge + u"|^)([" + context.chars() + u"]{2,})[ \u00A0]\\2(" + edge + u"|$)", "gi");
    });
    return regex.replace(std::move(text), u"$1$2$3");
}

}  // namespace tekstush::typography
