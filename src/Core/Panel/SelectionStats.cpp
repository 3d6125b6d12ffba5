/*
 * Counts a selection once, at construction, and words the counts on request. The constructor walks
 * ICU's character boundaries, then its word boundaries, over one shared view of the text, and
 * counts lines with a scan of its own. ICU reports boundaries in UTF-16 units, so they index the
 * text directly.
 */
#include "Core/Panel/SelectionStats.h"

#include "Core/Foundation/Text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/rbbi.h>
#include <unicode/unistr.h>

#include <memory>

namespace tekstush {

namespace {

// The range from line feed to carriage return takes in vertical tab and form feed.
bool breaksLine(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The iterator refers to `text` without owning it, so the string must outlive it. The root locale
// keeps the counts independent of the user's language. Null on failure, which leaves the caller's
// counts at zero.
std::unique_ptr<icu::BreakIterator> breaker(bool words, const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        words ? icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status)
              : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) return nullptr;
    it->setText(text);
    return it;
}

// Line breaks at both ends are dropped first, while empty lines inside count: "\na\n\nb\n" shrinks
// to "a\n\nb" and has 3 lines.
std::int64_t countLines(std::u16string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end) {
        std::size_t next = begin;
        if (!breaksLine(codePointAt(text, begin, &next))) break;
        begin = next;
    }
    while (end > begin) {
        // Line breaks are all single units, so stepping back one unit is safe.
        if (!breaksLine(text[end - 1])) break;
        --end;
    }
    if (begin == end) return 0;
    std::int64_t lines = 1;
    for (std::size_t i = begin; i < end;) {
        std::size_t next = i;
        const char32_t c = codePointAt(text, i, &next);
        if (breaksLine(c)) {
            ++lines;
            // A carriage return with its line feed is one break, not two.
            if (c == U'\r' && next < end && text[next] == u'\n') ++next;
        }
        i = next;
    }
    return lines;
}

std::u16string counted(std::int64_t n, std::u16string_view one, std::u16string_view few, std::u16string_view many) {
    return formatGroupedInteger(n) + u" " + std::u16string(russianPluralForm(n, one, few, many));
}

}  // namespace

SelectionStats::SelectionStats(std::u16string_view text) {
    // Wraps the caller's buffer without copying it; `false` says that no terminating null is
    // promised. The length has to fit in 32 bits.
    const icu::UnicodeString u(false, text.data(), static_cast<int32_t>(text.size()));
    if (auto it = breaker(false, u)) {
        // Each pair of neighbouring boundaries encloses one character. An empty text has no second
        // boundary, so the loop does not run.
        for (int32_t start = it->first(), end = it->next(); end != icu::BreakIterator::DONE;
             start = end, end = it->next()) {
            ++characterCount;
            // A character counts as white space by its first scalar, as the platform judges characters.
            if (!isWhitespace(codePointAt(text, static_cast<std::size_t>(start)), WhitespaceSet::unicodeWhiteSpace))
                ++nonWhitespaceCount;
        }
    }
    if (auto it = breaker(true, u)) {
        for (int32_t end = it->next(); end != icu::BreakIterator::DONE; end = it->next()) {
            // The status describes the segment that ends at this boundary. Spaces and punctuation
            // lie below the limit, numbers and words do not: "Привет, мир" has four segments and 2
            // words.
            if (it->getRuleStatus() >= UBRK_WORD_NONE_LIMIT) ++wordCount;
        }
    }
    lineCount = countLines(text);
}

std::u16string SelectionStats::summary() const {
    std::u16string result = counted(characterCount, u"символ", u"символа", u"символов");
    // Left out when it would only repeat the first number, as for a single word.
    if (nonWhitespaceCount != characterCount) result += u", без пробелов " + formatGroupedInteger(nonWhitespaceCount);
    result += u" · " + counted(wordCount, u"слово", u"слова", u"слов");
    if (lineCount > 1) result += u" · " + counted(lineCount, u"строка", u"строки", u"строк");
    return result;
}

}  // namespace tekstush
