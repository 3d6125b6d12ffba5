#include "Core/Typography/Rules/RuleHandlers.h"

#include "Core/Foundation/Text.h"
#include "Core/Typography/Rules/RulePieces.h"

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <vector>

// Typography rules: spaces and no-break spaces.

namespace tekstush::typography {

namespace {

// The characters that may stand before a short word, a bit each: asked at every unit of a text.
constexpr std::array<std::uint64_t, 1024> openings = [] {
    std::array<std::uint64_t, 1024> out{};
    for (const std::u16string_view list : {std::u16string_view(u" \u00A0(\uF000"), quoteCharacters})
        for (const char16_t c : list) out[c >> 6] |= std::uint64_t{1} << (c & 63);
    return out;
}();

bool isOpening(char16_t c) {
    return (openings[c >> 6] >> (c & 63)) & 1;
}

bool isLineTerminator(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
}

// Puts a no-break space after each short word that begins a line or follows an opening character and is
// followed by a space, the way /(^|[opening])(word) /gim replaced by "$1$2\u00A0" does: leftmost first, each
// search going on after the space it replaced. The word is the run of units up to the next space, at most
// `longest` of them. A second pass binds every other word of a run, whose left neighbour the first consumed.
// The spaces are bound in place: a pass reads nothing before the unit after the last space it bound, and
// that space's new no-break space ends a line no more than the space did.
template <class IsShort>
std::u16string bindShortWords(std::u16string&& text, std::size_t longest, const IsShort& isShort) {
    // Driven by the spaces, a few units apart in prose, rather than by every unit: a word ends at the first space
    // after it, so the words a space may close begin after the space before it and at most `longest` back.
    for (int pass = 0; pass < 2; ++pass) {
        std::size_t resume = 0;  // the scan has read nothing before this: a word's opening stands here or later
        std::size_t wordsFrom = 0;
        for (std::size_t space = text.find(u' '); space != std::u16string::npos;
             wordsFrom = space + 1, space = text.find(u' ', space + 1)) {
            for (std::size_t word = std::max(wordsFrom, space - std::min(space, longest)); word < space; ++word) {
                const bool atLineStart = word == 0 || isLineTerminator(text[word - 1]);
                const bool afterOpening = word > resume && isOpening(text[word - 1]);
                if ((atLineStart || afterOpening) && isShort(std::u16string_view(text).substr(word, space - word))) {
                    text[space] = u'\u00A0';
                    resume = space + 1;
                    break;
                }
            }
        }
    }
    return std::move(text);
}

constexpr std::size_t longestShortWord = 4;

// The short words, in full case folding, as the expression's case-insensitive comparison folds the text. Asked
// at most spaces of a text: a word of up to four units is looked up as one number, by its length.
class ShortWords {
public:
    explicit ShortWords(std::u16string_view list) {
        for (std::size_t at = 0; at <= list.size();) {
            const std::size_t bar = std::min(list.find(u'|', at), list.size());
            const std::u16string_view word = list.substr(at, bar - at);
            if (word.size() <= longestShortWord) byLength_[word.size()].push_back(key(word));
            at = bar + 1;
        }
        for (auto& keys : byLength_) std::ranges::sort(keys);
    }

    bool contains(std::u16string_view word) const {
        return word.size() <= longestShortWord && std::ranges::binary_search(byLength_[word.size()], key(word));
    }

private:
    static std::uint64_t key(std::u16string_view word) {
        std::uint64_t out = 0;
        for (const char16_t c : word) out = out << 16 | c;
        return out;
    }

    std::array<std::vector<std::uint64_t>, longestShortWord + 1> byLength_;
};

const ShortWords& shortWords(const TypographyContext& context) {
    static const ShortWords russian(
        u"а|без|в|во|если|да|до|для|за|и|или|из|к|ко|как|ли|на|но|не|ни|о|об|обо|от|по|про|при|под|с|со|то|у");
    static const ShortWords english(
        u"a|an|and|as|at|bar|but|by|for|if|in|nor|not|of|off|on|or|out|per|pro|so|the|to|up|via|yet");
    return isRussianPrimary(context) ? russian : english;
}

// Characters after ; ! ? that need no space: closing marks, more punctuation, white space, labels and quotes.
std::u16string afterMarkPattern(std::u16string_view mark) {
    return std::u16string(mark) + u"([^).…!;?\\s[\\])\uF000" + std::u16string(quoteCharacters) + u"])";
}

}  // namespace

std::u16string replaceTab(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"\\t", "g");
    return regex.replace(std::move(text), u"    ");
}

// Every white-space character of the set lies in the basic plane, so code units can be tested one by one.
std::u16string trimLeft(std::u16string&& text, TypographyContext&) {
    std::size_t start = 0;
    while (start < text.size() && isWhitespace(text[start], WhitespaceSet::javaScript)) ++start;
    text.erase(0, start);
    return std::move(text);
}

std::u16string trimRight(std::u16string&& text, TypographyContext&) {
    std::size_t end = text.size();
    while (end > 0 && isWhitespace(text[end - 1], WhitespaceSet::javaScript)) --end;
    text.resize(end);
    return std::move(text);
}

// /[ \t]+\n/g replaced by "\n", scanned by hand: the expression was tried at every space of the text.
std::u16string delTrailingBlanks(std::u16string&& text, TypographyContext&) {
    std::u16string out;
    std::size_t copied = 0;
    for (std::size_t end = text.find(u'\n'); end != std::u16string::npos; end = text.find(u'\n', end + 1)) {
        std::size_t blank = end;
        while (blank > copied && (text[blank - 1] == u' ' || text[blank - 1] == u'\t')) --blank;
        if (blank == end) continue;
        out.append(text, copied, blank - copied);
        out += u'\n';
        copied = end + 1;
    }
    if (copied == 0) return std::move(text);
    out.append(text, copied);
    return out;
}

std::u16string delRepeatSpace(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"([^\\n \\t])[ \\t]{2,}(?![\\n \\t])", "g");
    return regex.replace(std::move(text), u"$1 ");
}

std::u16string delRepeatN(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"\\n{3,}", "g");
    return regex.replace(std::move(text), u"\n\n");
}

std::u16string squareBracket(std::u16string&& text, TypographyContext&) {
    static const JSRegex opening(u"(\\[) +", "g");
    static const JSRegex closing(u" +\\]", "g");
    return closing.replace(opening.replace(std::move(text), u"["), u"]");
}

std::u16string insertFinalNewline(std::u16string&& text, TypographyContext&) {
    if (!text.ends_with(u'\n')) text += u'\n';
    return std::move(text);
}

std::u16string delLeadingBlanks(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"^[ \\t]+", "mg");
    return regex.replace(std::move(text), u"");
}

std::u16string delBetweenExclamationMarks(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"([!?]) (?=[!?])", "g");
    return regex.replace(std::move(text), u"$1");
}

// /(^|[^!?:;,.…]) ([!?:;,])(?!\))/g replaced by "$1$2", scanned by hand: the expression was tried at every
// space. A space before a mark is dropped unless a mark or the end of the last match stands just before it.
std::u16string delBeforePunctuation(std::u16string&& text, TypographyContext&) {
    constexpr std::u16string_view marks = u"!?:;,", excluded = u"!?:;,.…";
    std::u16string out;
    std::size_t copied = 0, resume = 0;
    for (std::size_t space = text.find(u' '); space != std::u16string::npos; space = text.find(u' ', space + 1)) {
        if (space + 1 >= text.size() || !marks.contains(text[space + 1])) continue;
        if (space + 2 < text.size() && text[space + 2] == u')') continue;
        const bool atStart = space == 0;
        if (!atStart && (space - 1 < resume || excluded.contains(text[space - 1]))) continue;
        out.append(text, copied, space - copied);
        copied = space + 1;
        resume = space + 2;
    }
    if (copied == 0) return std::move(text);
    out.append(text, copied);
    return out;
}

std::u16string delBeforePercent(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"(\\d)( |\u00A0)(%|‰|‱)", "g");
    return regex.replace(std::move(text), u"$1$3");
}

std::u16string delBeforeDot(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"(^|[^!?:;,.…]) (\\.|\\.\\.\\.)(\\s|$)", "g");
    return regex.replace(std::move(text), u"$1$2$3");
}

// /(\() +/g replaced by "(", then / +\)/g by ")", scanned by hand: the second was tried at every space.
std::u16string bracket(std::u16string&& text, TypographyContext&) {
    std::u16string opened;
    std::size_t copied = 0;
    for (std::size_t at = text.find(u'('); at != std::u16string::npos; at = text.find(u'(', at + 1)) {
        std::size_t end = at + 1;
        while (end < text.size() && text[end] == u' ') ++end;
        if (end == at + 1) continue;
        opened.append(text, copied, at + 1 - copied);
        copied = end;
        at = end - 1;
    }
    if (copied != 0) opened.append(text, copied);
    std::u16string& in = copied != 0 ? opened : text;
    std::u16string out;
    copied = 0;
    for (std::size_t at = in.find(u')'); at != std::u16string::npos; at = in.find(u')', at + 1)) {
        std::size_t blank = at;
        while (blank > copied && in[blank - 1] == u' ') --blank;
        if (blank == at) continue;
        out.append(in, copied, blank - copied);
        copied = at;
    }
    if (copied == 0) return std::move(in);
    out.append(in, copied);
    return out;
}

std::u16string beforeBracket(std::u16string&& text, TypographyContext& context) {
    const JSRegex& regex =
        perLocales(context, [&] { return JSRegex(u"([" + context.chars() + u".!?,;…)])\\(", "gi"); });
    return regex.replace(std::move(text), u"$1 (");
}

std::u16string afterSemicolon(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(afterMarkPattern(u";"), "g");
    return regex.replace(std::move(text), u"; $1");
}

std::u16string afterExclamationMark(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(afterMarkPattern(u"!"), "g");
    return regex.replace(std::move(text), u"! $1");
}

std::u16string afterQuestionMark(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(afterMarkPattern(u"\\?"), "g");
    return regex.replace(std::move(text), u"? $1");
}

std::u16string afterComma(std::u16string&& text, TypographyContext& context) {
    const JSRegex& regex = perLocales(context, [&] {
        return JSRegex(u"(.),([^)\",:.?\\s\\/\\\\\uF000" + std::u16string(rightQuotes(context)) + u"])", "g");
    });
    return regex.replace(std::move(text), [](const JSRegex::Match& m) {
        // A decimal comma stays.
        if (isDigit(m.group(1)) && isDigit(m.group(2))) return std::u16string(m.text());
        return std::u16string(m.group(1)) + u", " + std::u16string(m.group(2));
    });
}

std::u16string afterColon(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"(\\D):([^)\",:.?\\s\\/\\\\\uF000])", "g");
    return regex.replace(std::move(text), u"$1: $2");
}

std::u16string replaceNbsp(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"\u00A0", "g");
    return regex.replace(std::move(text), u" ");
}

std::u16string nowrap(std::u16string&& text, TypographyContext&) {
    static const JSRegex nowrapElement(u"(<nowrap>)(.*?)(<\\/nowrap>)", "g");
    static const JSRegex nobrElement(u"(<nobr>)(.*?)(<\\/nobr>)", "g");
    static const JSRegex inner(u"([^\u00A0])\u00A0([^\u00A0])", "g");
    const auto unbind = [](const JSRegex::Match& m) {
        return std::u16string(m.group(1)) + inner.replace(m.group(2), u"$1 $2") + std::u16string(m.group(3));
    };
    return nobrElement.replace(nowrapElement.replace(std::move(text), unbind), unbind);
}

std::u16string dpi(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"(\\d) ?(lpi|dpi)(?!\\w)", "");
    return regex.replace(std::move(text), u"$1\u00A0$2");
}

namespace {

// The small and capital letters of a context's locales, as the classes [а-яёa-z] and [А-ЯЁA-Z] built from it.
struct LocaleLetters {
    bool russian = false, english = false;

    explicit LocaleLetters(const TypographyContext& context) {
        for (TypographyLocale locale : context.locales)
            (locale == TypographyLocale::russian ? russian : english) = true;
    }
    bool small(char16_t c) const {
        return (russian && ((c >= u'а' && c <= u'я') || c == u'ё')) || (english && c >= u'a' && c <= u'z');
    }
    bool capital(char16_t c) const {
        return (russian && ((c >= u'А' && c <= u'Я') || c == u'Ё')) || (english && c >= u'A' && c <= u'Z');
    }
    bool letter(char16_t c) const { return small(c) || capital(c); }
};

bool isAsciiDigitUnit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool isSentenceEnd(char16_t c) {
    return c == u'.' || c == u'!' || c == u'?' || c == u'…';
}

// Where each space at `space` the scanner accepts becomes a no-break space; the scanner tells where its
// match ends, or 0 when there is none.
template <class MatchAt>
std::u16string bindSpaces(std::u16string&& text, const MatchAt& matchAt) {
    std::u16string out;
    std::size_t resume = 0;
    for (std::size_t space = text.find(u' ', 1); space != std::u16string::npos; space = text.find(u' ', space + 1)) {
        if (space - 1 < resume) continue;
        const std::size_t end = matchAt(space);
        if (end == 0) continue;
        if (out.empty()) out = text;
        out[space] = u'\u00A0';
        resume = end;
    }
    if (out.empty()) return std::move(text);
    return out;
}

}  // namespace

// /([a\d]) ([aA]{1,3}[.!?…])( [A]|$)/g (a, A the small and capital letters of the locales) replaced by
// "$1\u00A0$2$3", scanned by hand: the expression was tried at every letter and digit.
std::u16string beforeShortLastWord(std::u16string&& text, TypographyContext& context) {
    const LocaleLetters letters(context);
    return bindSpaces(std::move(text), [&](std::size_t space) -> std::size_t {
        const char16_t before = text[space - 1];
        if (!letters.small(before) && !isAsciiDigitUnit(before)) return 0;
        std::size_t mark = space + 1;
        while (mark < text.size() && mark < space + 5 && letters.letter(text[mark])) ++mark;
        if (mark == space + 1 || mark > space + 4 || mark >= text.size() || !isSentenceEnd(text[mark])) return 0;
        const std::size_t after = mark + 1;
        if (after == text.size()) return after;
        if (after + 1 < text.size() && text[after] == u' ' && letters.capital(text[after + 1])) return after + 2;
        return 0;
    });
}

// /([aA]) (?=\d{1,2}[-+−%'"closing quotes)]?([.!?…]( [A]|$)|$))/gm replaced by "$1\u00A0", scanned by hand:
// the expression was tried at every letter.
std::u16string beforeShortLastNumber(std::u16string&& text, TypographyContext& context) {
    const LocaleLetters letters(context);
    const std::u16string_view quotes = rightQuotes(context);
    const auto atLineEnd = [&](std::size_t at) { return at == text.size() || isLineTerminator(text[at]); };
    return bindSpaces(std::move(text), [&](std::size_t space) -> std::size_t {
        if (!letters.letter(text[space - 1])) return 0;
        std::size_t at = space + 1;
        while (at < text.size() && at < space + 4 && isAsciiDigitUnit(text[at])) ++at;
        if (at == space + 1 || at > space + 3) return 0;
        if (at < text.size() && (std::u16string_view(u"-+−%'\")").contains(text[at]) || quotes.contains(text[at])))
            ++at;
        if (at < text.size() && isSentenceEnd(text[at])) {
            const std::size_t next = at + 1;
            if (atLineEnd(next) || (next + 1 < text.size() && text[next] == u' ' && letters.capital(text[next + 1])))
                return space + 1;
        }
        return atLineEnd(at) ? space + 1 : 0;
    });
}

std::u16string afterShortWordByList(std::u16string&& text, TypographyContext& context) {
    const auto& words = shortWords(context);
    // A text unit folds to one unit at least, so a word of the list spans no more units than it has.
    return bindShortWords(std::move(text), longestShortWord, [&](std::u16string_view word) {
        char16_t folded[2 * longestShortWord + 4];
        if (std::ranges::all_of(word, foldsAlone)) {
            std::ranges::transform(word, folded, foldedAlone);
            return words.contains(std::u16string_view(folded, word.size()));
        }
        // The words are letters, which no dash, quote, no-break space or other Latin-1 sign folds to.
        if (std::ranges::any_of(word,
                                [](char16_t c) { return (c >= 0x2000 && c <= 0x206F) || (c >= 0xA0 && c <= 0xBF); }))
            return false;
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strFoldCase(folded, static_cast<int32_t>(std::size(folded)), word.data(),
                                             static_cast<int32_t>(word.size()), U_FOLD_CASE_DEFAULT, &status);
        if (U_FAILURE(status) || length > static_cast<int32_t>(longestShortWord)) return false;
        return words.contains(std::u16string_view(folded, static_cast<std::size_t>(length)));
    });
}

std::u16string afterShortWord(std::u16string&& text, TypographyContext& context) {
    // The letters of the locales closed over case, as a case-insensitive class matches them; all of them lie
    // in the basic plane, so a word of one or two letters is one or two units.
    const std::bitset<0x10000>& letters = perLocales(context, [&] {
        icu::UnicodeSet set;
        for (TypographyLocale locale : context.locales) {
            if (locale == TypographyLocale::russian) {
                set.add(u'а', u'я');
                set.add(u'ё');
            } else {
                set.add(u'a', u'z');
            }
        }
        set.closeOver(USET_CASE_INSENSITIVE);
        set.removeAllStrings();
        std::bitset<0x10000> bits;  // looked up at every word end: a bit each is cheaper than the set
        for (int32_t range = 0; range < set.getRangeCount(); ++range)
            for (UChar32 c = set.getRangeStart(range); c <= set.getRangeEnd(range) && c <= 0xFFFF; ++c)
                bits.set(static_cast<std::size_t>(c));
        return bits;
    });
    return bindShortWords(std::move(text), 2, [&](std::u16string_view word) {
        for (char16_t c : word)
            if (!letters.test(c)) return false;
        return true;
    });
}

std::u16string afterSectionMark(std::u16string&& text, TypographyContext& context) {
    static const JSRegex regex(u"§[ \u00A0\u2009]?(?=\\d|I|V|X)", "g");
    return regex.replace(std::move(text), isRussianPrimary(context) ? u"§\u202F" : u"§\u00A0");
}

std::u16string afterParagraphMark(std::u16string&& text, TypographyContext&) {
    static const JSRegex regex(u"¶ ?(?=\\d)", "g");
    return regex.replace(std::move(text), u"¶\u00A0");
}

std::u16string afterNumber(std::u16string&& text, TypographyContext& context) {
    const JSRegex& regex =
        perLocales(context, [&] { return JSRegex(u"(^|\\s)(\\d{1,5}) ([" + context.chars() + u"]+)", "gi"); });
    return regex.replace(std::move(text), u"$1$2\u00A0$3");
}

}  // namespace tekstush::typography
