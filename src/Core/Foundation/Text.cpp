#include "Core/Foundation/Text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <memory>

namespace tekstush {
namespace {

icu::UnicodeString icuString(std::u16string_view s) {
    return icu::UnicodeString(false, s.data(), static_cast<int32_t>(s.size()));  // read-only alias
}

std::u16string fromIcu(const icu::UnicodeString& s) {
    return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

icu::BreakIterator& characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::BreakIterator>(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    }();
    return *iterator;
}

const icu::Normalizer2& normalizer(bool composed) {
    UErrorCode status = U_ZERO_ERROR;
    return composed ? *icu::Normalizer2::getNFCInstance(status) : *icu::Normalizer2::getNFDInstance(status);
}

}  // namespace

std::u16string utf16(std::string_view utf8) {
    return fromIcu(icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size()))));
}

std::string utf8(std::u16string_view s) {
    std::string out;
    icuString(s).toUTF8String(out);
    return out;
}

char32_t codePointAt(std::u16string_view s, std::size_t index, std::size_t* next) {
    char16_t lead = s[index];
    std::size_t after = index + 1;
    char32_t c = lead;
    if (U16_IS_LEAD(lead) && after < s.size() && U16_IS_TRAIL(s[after])) {
        c = U16_GET_SUPPLEMENTARY(lead, s[after]);
        ++after;
    }
    if (next) *next = after;
    return c;
}

void appendCodePoint(std::u16string& s, char32_t c) {
    if (c <= 0xFFFF) {
        s.push_back(static_cast<char16_t>(c));
    } else {
        s.push_back(static_cast<char16_t>(U16_LEAD(c)));
        s.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
}

std::size_t graphemeCount(std::u16string_view s) {
    if (s.empty()) return 0;
    icu::UnicodeString text = icuString(s);
    icu::BreakIterator& it = characterBreaks();
    it.setText(text);
    std::size_t count = 0;
    for (int32_t p = it.next(); p != icu::BreakIterator::DONE; p = it.next()) ++count;
    return count;
}

std::u16string_view graphemePrefix(std::u16string_view s, std::size_t count) {
    if (count == 0 || s.empty()) return s.substr(0, 0);
    icu::UnicodeString text = icuString(s);
    icu::BreakIterator& it = characterBreaks();
    it.setText(text);
    std::size_t seen = 0;
    for (int32_t p = it.next(); p != icu::BreakIterator::DONE; p = it.next()) {
        if (++seen == count) return s.substr(0, static_cast<std::size_t>(p));
    }
    return s;
}

bool isWhitespace(char32_t c, WhitespaceSet set) {
    const int8_t category = u_charType(static_cast<UChar32>(c));
    const bool zs = category == U_SPACE_SEPARATOR;
    switch (set) {
    case WhitespaceSet::whitespacesAndNewlines:
        return zs || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR || c == 0x09 ||
               (c >= 0x0A && c <= 0x0D) || c == 0x85;
    case WhitespaceSet::javaScript:
        return zs || c == 0x09 || c == 0x0B || c == 0x0C || c == 0xFEFF || c == 0x0A || c == 0x0D || c == 0x2028 ||
               c == 0x2029;
    case WhitespaceSet::unicodeWhiteSpace:
        return u_isUWhiteSpace(static_cast<UChar32>(c));
    case WhitespaceSet::spacesAndTabs:
        return zs || c == 0x09;
    }
    return false;
}

std::u16string_view trimmed(std::u16string_view s, WhitespaceSet set) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t next;
        if (!isWhitespace(codePointAt(s, begin, &next), set)) break;
        begin = next;
    }
    std::size_t end = s.size();
    while (end > begin) {
        std::size_t start = end - 1;
        if (start > begin && U16_IS_TRAIL(s[start]) && U16_IS_LEAD(s[start - 1])) --start;
        if (!isWhitespace(codePointAt(s, start), set)) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

bool isBlank(std::u16string_view s, WhitespaceSet set) { return trimmed(s, set).empty(); }

std::u16string nfc(std::u16string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    return fromIcu(normalizer(true).normalize(icuString(s), status));
}

std::u16string nfd(std::u16string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    return fromIcu(normalizer(false).normalize(icuString(s), status));
}

bool nfcEqual(std::u16string_view a, std::u16string_view b) { return a == b || nfc(a) == nfc(b); }

FoldedText foldWithOffsets(std::u16string_view s) {
    FoldedText out;
    out.text.reserve(s.size());
    out.sourceOffsets.reserve(s.size());
    const icu::Normalizer2& decompose = normalizer(false);
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t next;
        char32_t c = codePointAt(s, i, &next);
        icu::UnicodeString decomposed;
        UErrorCode status = U_ZERO_ERROR;
        if (!decompose.getDecomposition(static_cast<UChar32>(c), decomposed)) decomposed = icu::UnicodeString(static_cast<UChar32>(c));
        (void)status;
        for (int32_t k = 0; k < decomposed.length();) {
            UChar32 part = decomposed.char32At(k);
            k += U16_LENGTH(part);
            if (u_charType(part) == U_NON_SPACING_MARK) continue;  // diacritics fold away
            icu::UnicodeString folded(part);
            folded.foldCase();
            for (int32_t u = 0; u < folded.length(); ++u) {
                out.text.push_back(folded.charAt(u));
                out.sourceOffsets.push_back(i);
            }
        }
        i = next;
    }
    return out;
}

std::pair<std::size_t, std::size_t> FoldedText::sourceRange(std::size_t begin, std::size_t end,
                                                            std::size_t sourceLength) const {
    auto at = [&](std::size_t folded) { return folded < sourceOffsets.size() ? sourceOffsets[folded] : sourceLength; };
    return {at(begin), at(end)};
}

std::u16string fold(std::u16string_view s) { return foldWithOffsets(s).text; }

std::u16string uppercased(std::u16string_view s, const char* locale) {
    icu::UnicodeString text(s.data(), static_cast<int32_t>(s.size()));
    return fromIcu(text.toUpper(icu::Locale(locale)));
}

std::u16string lowercased(std::u16string_view s, const char* locale) {
    icu::UnicodeString text(s.data(), static_cast<int32_t>(s.size()));
    return fromIcu(text.toLower(icu::Locale(locale)));
}

std::u16string titlecased(std::u16string_view s, const char* locale) {
    icu::UnicodeString text(s.data(), static_cast<int32_t>(s.size()));
    return fromIcu(text.toTitle(nullptr, icu::Locale(locale)));
}

std::u16string capitalizedFirst(std::u16string_view s, const char* locale) {
    if (s.empty()) return {};
    std::size_t next;
    codePointAt(s, 0, &next);
    std::u16string out = uppercased(s.substr(0, next), locale);
    out.append(s.substr(next));
    return out;
}

std::u16string formatGroupedInteger(std::int64_t value) {
    std::u16string digits;
    const bool negative = value < 0;
    // Work in unsigned so the smallest value has a magnitude too.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    int group = 0;
    do {
        if (group == 3) {
            digits.push_back(u'\u00A0');
            group = 0;
        }
        digits.push_back(static_cast<char16_t>(u'0' + magnitude % 10));
        magnitude /= 10;
        ++group;
    } while (magnitude != 0);
    if (negative) digits.push_back(u'-');
    return {digits.rbegin(), digits.rend()};
}

RussianPlural russianPlural(std::int64_t n) {
    std::uint64_t m = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    const auto lastTwo = m % 100, last = m % 10;
    if (last == 1 && lastTwo != 11) return RussianPlural::one;
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) return RussianPlural::few;
    return RussianPlural::many;
}

std::u16string_view russianPluralForm(std::int64_t n, std::u16string_view one, std::u16string_view few,
                                      std::u16string_view many) {
    switch (russianPlural(n)) {
    case RussianPlural::one: return one;
    case RussianPlural::few: return few;
    case RussianPlural::many: return many;
    }
    return many;
}

bool isLetter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)); }

bool isCyrillic(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(static_cast<UChar32>(c), &status) == USCRIPT_CYRILLIC;
}

bool isLatin(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(static_cast<UChar32>(c), &status) == USCRIPT_LATIN;
}

}  // namespace tekstush
