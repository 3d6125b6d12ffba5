#include "Core/Typography/Rules/RulePieces.h"

#include "Core/Foundation/Text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tekstush::typography {

std::u16string capitals(const TypographyContext& context) {
    std::u16string out;
    for (TypographyLocale locale : context.locales) out += locale == TypographyLocale::russian ? u"А-ЯЁ" : u"A-Z";
    return out;
}

namespace {

// The words of a list "a|b|c"; nothing when one of them is empty, which every text contains.
struct WordList {
    std::vector<std::u16string_view> words;
    // By the low byte of a word's first unit, bits by the low six bits of its second: a text's common
    // letters begin some word of a long list, and mostly no word goes on with the letter after them.
    std::array<std::uint64_t, 256> beginnings{};

    static std::optional<WordList> of(std::u16string_view list) {
        WordList out;
        for (std::size_t at = 0; at <= list.size();) {
            const std::size_t bar = std::min(list.find(u'|', at), list.size());
            const std::u16string_view word = list.substr(at, bar - at);
            if (word.empty()) return std::nullopt;
            out.words.push_back(word);
            out.beginnings[word[0] & 0xFF] |= word.size() > 1 ? std::uint64_t{1} << (word[1] & 63) : ~std::uint64_t{0};
            at = bar + 1;
        }
        return out;
    }

    // Whether a word begins at `at` of a text whose units `unit` gives folded.
    template <class Unit>
    bool startsAt(std::size_t at, std::size_t size, const Unit& unit) const {
        const std::uint64_t seconds = beginnings[unit(at) & 0xFF];
        if (seconds == 0 || (at + 1 < size && !((seconds >> (unit(at + 1) & 63)) & 1))) return false;
        for (const std::u16string_view word : words) {
            if (size - at < word.size()) continue;
            std::size_t i = 0;
            while (i < word.size() && unit(at + i) == word[i]) ++i;
            if (i == word.size()) return true;
        }
        return false;
    }
};

// Whether full case folding leaves the unit as it is. A surrogate is judged with its pair, so never alone.
bool foldsToItself(char16_t c) {
    // Asked at every dash, quote and label of a text: the general punctuation, the private use area and Latin-1's
    // signs but the micro sign have no case, which saves ICU the question.
    if ((c >= 0x2000 && c <= 0x206F) || (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xA0 && c <= 0xBF && c != 0xB5))
        return true;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    return !u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_CASEFOLDED);
}

// The list of the words, made once per thread for each list: the rules ask with the same few lists for every
// part of every text. A deque keeps the words' texts in place while others are added.
const std::optional<WordList>& wordListOf(std::u16string_view words) {
    thread_local std::deque<std::pair<std::u16string, std::optional<WordList>>> made;
    for (const auto& [text, list] : made)
        if (text == words) return list;
    if (made.size() == 32) made.clear();  // a caller with lists of its own must not grow it without bound
    auto& [text, list] = made.emplace_back(words, std::nullopt);
    list = WordList::of(text);
    return list;
}

}  // namespace

bool containsFolded(std::u16string_view text, std::u16string_view words) {
    const std::optional<WordList>& list = wordListOf(words);
    if (!list) return true;
    // Most texts hold only units that fold alone or not at all: they are searched in place, folded unit by
    // unit, without a copy, until a unit that folds otherwise; then the text is folded through ICU first. A
    // word is never found at a unit that folds otherwise, as the words are folded already.
    const auto unit = [&](std::size_t at) { return foldedAlone(text[at]); };
    bool inPlace = true;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!foldsAlone(text[at]) && !foldsToItself(text[at])) {
            inPlace = false;
            break;
        }
        if (list->startsAt(at, text.size(), unit)) return true;
    }
    if (inPlace) return false;
    // Folding knows no context, so the text folds piece by piece: the units that fold alone here, the runs
    // between them (surrogate pairs whole) through ICU.
    std::u16string folded;
    folded.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (foldsAlone(text[at])) {
            folded.push_back(foldedAlone(text[at++]));
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !foldsAlone(text[end])) ++end;
        const std::size_t start = folded.size();
        folded.resize(start + (end - at) * 3);  // a unit folds to three at most
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length =
            u_strFoldCase(folded.data() + start, static_cast<int32_t>(folded.size() - start), text.data() + at,
                          static_cast<int32_t>(end - at), U_FOLD_CASE_DEFAULT, &status);
        if (U_FAILURE(status)) return true;
        folded.resize(start + static_cast<std::size_t>(length));
        at = end;
    }
    const auto foldedUnit = [&](std::size_t at) { return folded[at]; };
    for (std::size_t at = 0; at < folded.size(); ++at)
        if (list->startsAt(at, folded.size(), foldedUnit)) return true;
    return false;
}

bool occursBefore(std::u16string_view text, std::u16string_view needle, std::u16string_view after, bool afterSpace) {
    for (std::size_t at = text.find(needle); at != std::u16string_view::npos; at = text.find(needle, at + 1)) {
        if (afterSpace && (at == 0 || !isWhitespace(text[at - 1], WhitespaceSet::javaScript))) continue;
        const std::size_t end = at + needle.size();
        if (end == text.size() || after.find(text[end]) != std::u16string_view::npos) return true;
    }
    return false;
}

bool isDigit(std::u16string_view text) {
    for (char16_t c : text)
        if (c >= u'0' && c <= u'9') return true;
    return false;
}

std::size_t nextDigit(std::u16string_view text, std::size_t from) {
#if defined(__SSE2__)
    // A digit's distance above "0", taken without sign, is at most nine.
    for (; from + 8 <= text.size(); from += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
        const __m128i above = _mm_sub_epi16(units, _mm_set1_epi16(u'0'));
        const __m128i digits = _mm_cmpeq_epi16(_mm_subs_epu16(above, _mm_set1_epi16(9)), _mm_setzero_si128());
        if (const int mask = _mm_movemask_epi8(digits))
            return from + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask))) / 2;
    }
#endif
    while (from < text.size() && !isAsciiDigit(text[from])) ++from;
    return from;
}

bool digitBefore(std::u16string_view text, std::u16string_view units) {
    for (std::size_t at = nextDigit(text, 0); at + 1 < text.size(); at = nextDigit(text, at + 1)) {
        std::size_t next = at + 1;
        if ((text[next] == u' ' || text[next] == u'\u00A0') && next + 1 < text.size()) ++next;
        if (units.find(text[next]) != std::u16string_view::npos) return true;
    }
    return false;
}

bool holdsDatePattern(std::u16string_view text) {
    const auto isSeparator = [](char16_t c) { return c == u'-' || c == u'.' || c == u'/'; };
    // A separator at `at` with two digits on each side, and another two digits on.
    for (std::size_t at = 2; at + 5 < text.size(); ++at) {
        if (!isSeparator(text[at]) || !isAsciiDigit(text[at - 1]) || !isAsciiDigit(text[at - 2])) continue;
        if (isAsciiDigit(text[at + 1]) && isAsciiDigit(text[at + 2]) && isSeparator(text[at + 3]) &&
            isAsciiDigit(text[at + 4]) && isAsciiDigit(text[at + 5]))
            return true;
    }
    return false;
}

namespace {

bool isRomanDigit(char16_t c) {
    return c == u'I' || c == u'V' || c == u'X';
}

// Whether a century mark starts at `at`: an optional space or no-break space, "в", an optional dot, then a
// punctuation mark, a line end or the end of the text. With `twice` a second mark may follow ("вв.").
bool centuryMarkAt(std::u16string_view text, std::size_t at, bool twice) {
    const auto closes = [&](std::size_t p) {
        return p == text.size() ||
               std::u16string_view(u",;:?!\"‘“»\n\r\u2028\u2029").find(text[p]) != std::u16string_view::npos;
    };
    if (at < text.size() && (text[at] == u' ' || text[at] == u'\u00A0')) ++at;
    if (at == text.size() || text[at] != u'в') return false;
    ++at;
    if (closes(at) || (twice && centuryMarkAt(text, at, false))) return true;
    if (at == text.size() || text[at] != u'.') return false;
    ++at;
    return closes(at) || (twice && centuryMarkAt(text, at, false));
}

// The first unit at or after `from` that is one of `Units`, or the text's size.
template <char16_t... Units>
std::size_t nextOf(std::u16string_view text, std::size_t from) {
#if defined(__SSE2__)
    for (; from + 8 <= text.size(); from += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
        __m128i hit = _mm_setzero_si128();
        ((hit = _mm_or_si128(hit, _mm_cmpeq_epi16(units, _mm_set1_epi16(static_cast<short>(Units))))), ...);
        if (const int mask = _mm_movemask_epi8(hit))
            return from + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask))) / 2;
    }
#endif
    while (from < text.size() && ((text[from] != Units) && ...)) ++from;
    return from;
}

const auto nextRomanDigit = nextOf<u'I', u'V', u'X'>;

}  // namespace

RomanNumeralsFollowed romanNumeralsFollowed(std::u16string_view text) {
    RomanNumeralsFollowed found;
    const std::size_t size = text.size();
    for (std::size_t at = nextRomanDigit(text, 0); at < size; at = nextRomanDigit(text, at + 1)) {
        if (at + 1 == size || isRomanDigit(text[at + 1])) continue;  // only the last numeral of a run
        if (centuryMarkAt(text, at + 1, false)) found.byCentury = true;
        const char16_t dash = text[at + 1];
        for (std::size_t second : {at + 2, at + 3}) {
            if (second == at + 3 && (dash != u'-' || second > size || text[at + 2] != u'-')) break;
            if (second == at + 2 && dash != u'-' && dash != u'‒' && dash != u'–' && dash != u'—') break;
            std::size_t end = second;
            while (end < size && isRomanDigit(text[end])) ++end;
            if (end > second && centuryMarkAt(text, end, true)) found.byRange = true;
        }
        if (found.byCentury && found.byRange) break;
    }
    return found;
}

namespace {

// Whether a year mark starts at `at`: an optional space or no-break space, "г", an optional dot and maybe a
// second "г." after another optional space, then punctuation, white space or the end of the text.
bool yearMarkAt(std::u16string_view text, std::size_t at) {
    const auto closes = [&](std::size_t p) {
        return p == text.size() || std::u16string_view(u",;:?!\"‘“»").find(text[p]) != std::u16string_view::npos ||
               isWhitespace(text[p], WhitespaceSet::javaScript);
    };
    const auto second = [&](std::size_t p) {
        if (p < text.size() && (text[p] == u' ' || text[p] == u'\u00A0')) ++p;
        return p + 1 < text.size() && text[p] == u'г' && text[p + 1] == u'.' && closes(p + 2);
    };
    if (at < text.size() && (text[at] == u' ' || text[at] == u'\u00A0')) ++at;
    if (at == text.size() || text[at] != u'г') return false;
    ++at;
    if (closes(at) || second(at)) return true;
    return at < text.size() && text[at] == u'.' && (closes(at + 1) || second(at + 1));
}

bool fourDigitsEndAt(std::u16string_view text, std::size_t end) {
    if (end < 4 || end > text.size()) return false;
    for (std::size_t at = end - 4; at < end; ++at)
        if (!isAsciiDigit(text[at])) return false;
    return true;
}

}  // namespace

bool holdsYearRange(std::u16string_view text) {
    for (std::size_t at = nextOf<u'-', u'‒', u'–', u'—'>(text, 0); at < text.size();
         at = nextOf<u'-', u'‒', u'–', u'—'>(text, at + 1)) {
        const char16_t c = text[at];
        if (!fourDigitsEndAt(text, at + 5) || !yearMarkAt(text, at + 5)) continue;
        if (fourDigitsEndAt(text, at) || (c == u'-' && at > 0 && text[at - 1] == u'-' && fourDigitsEndAt(text, at - 1)))
            return true;
    }
    return false;
}

}  // namespace tekstush::typography
