/*
 * Converts text between UTF-8 and UTF-16, counts and cuts it by user-perceived characters, trims,
 * normalises and folds it for searching, and formats numbers and Russian plural forms. ICU
 * supplies the Unicode rules, while common cases take shortcuts in front of it: the hand-written
 * UTF-8 decoder, a bitmap of units that are whole characters, and a table of folded units filled
 * on first use. Folding passes through one routine that emits units with their source offsets, and
 * its callers gather them in chunks. The bitmap and the fold table are shared by all threads; the
 * break iterator is kept per thread.
 */
#include "Core/Foundation/Text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <array>
#include <atomic>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

namespace tekstush {
namespace {

// Copies nothing, so the characters behind `s` must outlive the result and anything that reads
// through it.
icu::UnicodeString icuString(std::u16string_view s) {
    return icu::UnicodeString(false, s.data(), static_cast<int32_t>(s.size()));  // read-only alias
}

std::u16string fromIcu(const icu::UnicodeString& s) {
    return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

// An ICU break iterator keeps a position and refers to the text it was given, so each thread has
// its own. It still points at the last caller's text, which may be gone: call setText() before any
// other use.
icu::BreakIterator& characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::BreakIterator>(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    }();
    return *iterator;
}

const icu::Normalizer2& normalizer(bool composed) {
    UErrorCode status = U_ZERO_ERROR;
    return composed ? *icu::Normalizer2::getNFCInstance(status) : *icu::Normalizer2::getNFDInstance(status);
}

// Decodes UTF-8 into `out`, which has room for one unit per byte. Gives the units written, or nothing at the
// first ill-formed sequence: then ICU decides what replaces it.
std::optional<std::size_t> decodeUtf8(std::string_view in, char16_t* out) {
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    std::size_t i = 0, o = 0;
    while (i < n) {
        // Eight bytes at once: if no byte has its top bit set, they are all ASCII and widen one to
        // one. The copy through memcpy allows any alignment.
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, sizeof word);
            if (!(word & 0x8080808080808080ull)) {
                for (int k = 0; k < 8; ++k) out[o + k] = s[i + k];
                i += 8;
                o += 8;
                continue;
            }
        }
        const unsigned c = s[i];
        if (c < 0x80) {
            out[o++] = static_cast<char16_t>(c);
            ++i;
        } else if (c < 0xC2) {
            // 0x80 to 0xBF cannot start a sequence, and 0xC0 or 0xC1 would only spell an ASCII
            // character in two bytes.
            return std::nullopt;
        } else if (c < 0xE0) {
            if (i + 1 >= n || (s[i + 1] & 0xC0) != 0x80) return std::nullopt;
            out[o++] = static_cast<char16_t>((c & 0x1F) << 6 | (s[i + 1] & 0x3F));
            i += 2;
        } else if (c < 0xF0) {
            if (i + 2 >= n) return std::nullopt;
            const unsigned c1 = s[i + 1], c2 = s[i + 2];
            if ((c1 & 0xC0) != 0x80 || (c2 & 0xC0) != 0x80) return std::nullopt;
            // After 0xE0 a smaller second byte would be an overlong form; after 0xED a larger one
            // would encode a surrogate.
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) return std::nullopt;
            out[o++] = static_cast<char16_t>((c & 0x0F) << 12 | (c1 & 0x3F) << 6 | (c2 & 0x3F));
            i += 3;
        } else if (c < 0xF5) {
            if (i + 3 >= n) return std::nullopt;
            const unsigned c1 = s[i + 1], c2 = s[i + 2], c3 = s[i + 3];
            if ((c1 & 0xC0) != 0x80 || (c2 & 0xC0) != 0x80 || (c3 & 0xC0) != 0x80) return std::nullopt;
            if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)) return std::nullopt;
            const char32_t code = (c & 0x07) << 18 | (c1 & 0x3F) << 12 | (c2 & 0x3F) << 6 | (c3 & 0x3F);
            // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 offset in the same step.
            // U+1F600 gives 0xD7C0 + 0x7D = 0xD83D, then 0xDC00 | 0x200 = 0xDE00.
            out[o++] = static_cast<char16_t>(0xD7C0 + (code >> 10));
            out[o++] = static_cast<char16_t>(0xDC00 | (code & 0x3FF));
            i += 4;
        } else {
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace

// Decodes straight into the grown string, as no sequence yields more units than it has bytes. On
// ill-formed input the length goes back to `begin`, so `out` holds just what it held before and
// the caller gets false.
bool appendUtf16(std::u16string& out, std::string_view utf8) {
    const std::size_t begin = out.size();
    bool wellFormed = true;
    out.resize_and_overwrite(begin + utf8.size(), [&](char16_t* data, std::size_t) {
        const auto units = decodeUtf8(utf8, data + begin);
        wellFormed = units.has_value();
        return begin + units.value_or(0);
    });
    return wellFormed;
}

std::u16string utf16(std::string_view utf8) {
    std::u16string out;
    if (appendUtf16(out, utf8)) return out;
    // ICU decides what replaces an ill-formed sequence.
    return fromIcu(icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size()))));
}

// Three bytes per unit is the most needed: a unit on its own takes up to three, and a surrogate
// pair takes four for two units. The string is then cut to what was written.
std::string utf8(std::u16string_view s) {
    std::string out;
    out.resize_and_overwrite(s.size() * 3, [&](char* data, std::size_t) {
        auto* p = reinterpret_cast<unsigned char*>(data);
        for (std::size_t i = 0; i < s.size(); ++i) {
            char32_t c = s[i];
            if (c < 0x80) {
                *p++ = static_cast<unsigned char>(c);
                continue;
            }
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
                *p++ = static_cast<unsigned char>(0xF0 | (c >> 18));
                *p++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            } else {
                if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;  // a lone surrogate has no UTF-8 form
                if (c < 0x800) {
                    *p++ = static_cast<unsigned char>(0xC0 | (c >> 6));
                    *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
                    continue;
                }
                *p++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            }
            *p++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
        return static_cast<std::size_t>(p - reinterpret_cast<unsigned char*>(data));
    });
    return out;
}

// `index` must be inside `s`. A lone surrogate comes back as itself, and `next` gets the index
// after one unit or, for a pair, two.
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

namespace {

// Units that are a character of their own whatever stands before them, and end it unless a combining
// unit follows: tab, line feed, Latin, Greek, Cyrillic without its combining marks, common punctuation.
bool isSimpleUnitSlow(char16_t u) {
    // Carriage return is left out because it forms one character with a following line feed; the
    // soft hyphen and the combining ranges 0x300 to 0x36F and 0x483 to 0x489 are out too.
    return u == 0x09 || u == 0x0A || (u >= 0x20 && u <= 0x7E) || (u >= 0xA0 && u <= 0x2FF && u != 0xAD) ||
           (u >= 0x370 && u <= 0x482) || (u >= 0x48A && u <= 0x52F) || (u >= 0x2010 && u <= 0x2027) ||
           (u >= 0x2030 && u <= 0x205E);
}

// One bit for each of the 65536 units, built on the first call: unit 0x41 is bit 1 of word 1.
bool isSimpleUnit(char16_t u) {
    static const auto table = [] {
        std::array<std::uint64_t, 0x10000 / 64> bits{};
        for (std::uint32_t c = 0; c < 0x10000; ++c)
            if (isSimpleUnitSlow(static_cast<char16_t>(c))) bits[c >> 6] |= std::uint64_t{1} << (c & 63);
        return bits;
    }();
    return table[u >> 6] >> (u & 63) & 1;
}

// How many leading units, at most `limit`, are characters of one unit for certain; a character boundary
// follows the last of them. Spares ICU the bulk of ordinary text.
std::size_t simplePrefix(std::u16string_view s, std::size_t limit) {
    // The first unit that is not simple, looking one unit past the limit.
    const std::size_t end = limit < s.size() ? limit + 1 : s.size();
    // For "abc" and a combining acute with limit 4, `first` stops at 3 and the answer is 2, as the
    // mark belongs to "c". When the whole text is simple nothing is left to combine, so all of it
    // counts.
    std::size_t first = 0;
    while (first < end && isSimpleUnit(s[first])) ++first;
    if (first == s.size()) return std::min(first, limit);
    // The last simple unit may still take a combining unit after it.
    return first == 0 ? 0 : std::min(first - 1, limit);
}

}  // namespace

std::size_t graphemeCount(std::u16string_view s) {
    const std::size_t simple = simplePrefix(s, s.size());
    s = s.substr(simple);
    if (s.empty()) return simple;
    icu::UnicodeString text = icuString(s);
    icu::BreakIterator& it = characterBreaks();
    it.setText(text);
    // The iterator starts at 0 and next() gives the end of each character, so every value but DONE
    // counts one. The simple part ends on a character boundary, which lets the two counts be
    // added.
    std::size_t count = simple;
    for (int32_t p = it.next(); p != icu::BreakIterator::DONE; p = it.next()) ++count;
    return count;
}

std::u16string_view unitPrefix(std::u16string_view s, std::size_t units) {
    if (units >= s.size()) return s;
    // Steps back from a lead surrogate rather than cutting a pair, so the result may be one unit
    // shorter than asked.
    if (units > 0 && s[units - 1] >= 0xD800 && s[units - 1] <= 0xDBFF) --units;
    return s.substr(0, units);
}

std::u16string_view graphemePrefix(std::u16string_view s, std::size_t count) {
    if (count == 0 || s.empty()) return s.substr(0, 0);
    if (s.size() <= count) return s;  // no character is shorter than a unit
    const std::size_t simple = simplePrefix(s, count);
    if (simple == count) return s.substr(0, simple);
    const std::u16string_view rest = s.substr(simple);
    icu::UnicodeString text = icuString(rest);
    icu::BreakIterator& it = characterBreaks();
    it.setText(text);
    std::size_t seen = simple;
    for (int32_t p = it.next(); p != icu::BreakIterator::DONE; p = it.next()) {
        if (++seen == count) return s.substr(0, simple + static_cast<std::size_t>(p));
    }
    return s;
}

bool isWhitespace(char32_t c, WhitespaceSet set) {
    const int8_t category = u_charType(static_cast<UChar32>(c));
    const bool zs = category == U_SPACE_SEPARATOR;
    // The sets differ at the edges: U+0085 belongs to the first but not to the JavaScript one,
    // U+FEFF the other way round, and the last has no line breaks.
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
    // Looks back by whole code points, never before `begin`, so blank text ends as an empty view.
    while (end > begin) {
        std::size_t start = end - 1;
        if (start > begin && U16_IS_TRAIL(s[start]) && U16_IS_LEAD(s[start - 1])) --start;
        if (!isWhitespace(codePointAt(s, start), set)) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

bool isBlank(std::u16string_view s, WhitespaceSet set) {
    return trimmed(s, set).empty();
}

std::u16string nfc(std::u16string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    return fromIcu(normalizer(true).normalize(icuString(s), status));
}

std::u16string nfd(std::u16string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    return fromIcu(normalizer(false).normalize(icuString(s), status));
}

bool nfcEqual(std::u16string_view a, std::u16string_view b) {
    return a == b || nfc(a) == nfc(b);
}

namespace {

// One code point folded: its canonical decomposition without the non-spacing marks, case-folded.
void foldCodePoint(char32_t c, std::u16string& out) {
    icu::UnicodeString decomposed;
    // getDecomposition() answers false for a code point that has none, which then stands for
    // itself. "Й" splits into "И" and U+0306, loses the mark and ends as "и"; "ß" ends as "ss".
    if (!normalizer(false).getDecomposition(static_cast<UChar32>(c), decomposed))
        decomposed = icu::UnicodeString(static_cast<UChar32>(c));
    for (int32_t k = 0; k < decomposed.length();) {
        const UChar32 part = decomposed.char32At(k);
        k += U16_LENGTH(part);
        if (u_charType(part) == U_NON_SPACING_MARK) continue;  // diacritics fold away
        // Soft hyphens, zero-width spaces and joiners, direction marks: invisible, so never told apart.
        if (u_hasBinaryProperty(part, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) continue;
        icu::UnicodeString folded(part);
        folded.foldCase();
        out.append(folded.getBuffer(), static_cast<std::size_t>(folded.length()));
    }
}

// Folding asks ICU once per distinct unit: nearly every unit outside the surrogates folds to one unit or
// to none, which the table keeps. An entry is 0 until known; searches fold megabytes per keystroke.
constexpr std::uint32_t foldKnown = 1u << 16, foldVanishes = 1u << 17, foldSeveral = 1u << 18;
// Zero-filled at start, so every unit begins unknown. Threads may compute the same entry at once;
// they store the same value, and no other data depends on it, so relaxed order is enough.
std::atomic<std::uint32_t> foldTable[0x10000];

std::uint32_t foldEntry(char16_t unit) {
    std::uint32_t entry = foldTable[unit].load(std::memory_order_relaxed);
    if (entry) return entry;
    std::u16string folded;
    foldCodePoint(unit, folded);
    // "É" is kept as 0x10065. The known bit tells a folded U+0000 from an entry not yet filled.
    entry = foldKnown | (folded.empty() ? foldVanishes : folded.size() == 1 ? folded[0] : foldSeveral);
    foldTable[unit].store(entry, std::memory_order_relaxed);
    return entry;
}

// Calls emit(unit, source offset) for every folded unit.
template <class Emit>
void foldUnits(std::u16string_view s, Emit&& emit) {
    std::u16string several;
    for (std::size_t i = 0; i < s.size();) {
        const char16_t unit = s[i];
        if (!U16_IS_SURROGATE(unit)) {
            std::uint32_t entry = foldTable[unit].load(std::memory_order_relaxed);
            if (!entry) entry = foldEntry(unit);
            if (!(entry & (foldVanishes | foldSeveral))) {
                emit(static_cast<char16_t>(entry & 0xFFFF), i);
            } else if (entry & foldSeveral) {
                // The table has no room for several units, so these are folded afresh each time
                // and all carry the offset of their one source unit.
                several.clear();
                foldCodePoint(unit, several);
                for (char16_t u : several) emit(u, i);
            }
            ++i;
            continue;
        }
        std::size_t next;
        const char32_t c = codePointAt(s, i, &next);
        several.clear();
        foldCodePoint(c, several);
        for (char16_t u : several) emit(u, i);
        i = next;
    }
}

}  // namespace

// `text` and `sourceOffsets` grow together, one offset per folded unit. "ßa" gives "ssa" with 0,
// 0, 1, while "e", U+0301, "a" gives "ea" with 0, 2.
FoldedText foldWithOffsets(std::u16string_view s) {
    FoldedText out;
    out.text.reserve(s.size());
    out.sourceOffsets.reserve(s.size());
    // As in `appendFolded`: the rows' excerpts and the preview fold tens of thousands of units at a key.
    char16_t chunk[256];
    std::size_t n = 0;
    foldUnits(s, [&](char16_t unit, std::size_t source) {
        chunk[n++] = unit;
        out.sourceOffsets.push_back(source);
        if (n == std::size(chunk)) out.text.append(chunk, std::exchange(n, 0));
    });
    out.text.append(chunk, n);
    return out;
}

// `s` must not view `out`, whose buffer may move here or at a later append.
void appendFolded(std::u16string_view s, std::u16string& out) {
    // A search folds megabytes at a key: the units go out a few hundred at a time, not one call each.
    out.reserve(out.size() + s.size());
    char16_t chunk[256];
    std::size_t n = 0;
    foldUnits(s, [&](char16_t unit, std::size_t) {
        chunk[n++] = unit;
        if (n == std::size(chunk)) out.append(chunk, std::exchange(n, 0));
    });
    out.append(chunk, n);
}

std::pair<std::size_t, std::size_t> FoldedText::sourceRange(std::size_t begin, std::size_t end,
                                                            std::size_t sourceLength) const {
    // The end is where the next folded unit came from, so marks that folded away in between are
    // covered: for "e", U+0301, "a" the range 0 to 1 gives 0 to 2. Past the last unit it is the
    // source length.
    auto at = [&](std::size_t folded) { return folded < sourceOffsets.size() ? sourceOffsets[folded] : sourceLength; };
    return {at(begin), at(end)};
}

std::u16string fold(std::u16string_view s) {
    std::u16string out;
    appendFolded(s, out);
    return out;
}

// ICU changes the string in place, so it works on a copy. The locale matters: in Turkish "i"
// becomes "İ". The length may grow, as "ß" becomes "SS".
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
    // Digits come out last first and are turned round at the end. A separator goes in only when
    // another digit follows, so 1234567 gives 1 234 567 and 123 gets none. The body runs once even
    // for 0.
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

// 21 is `one` but 11 and 111 are `many`; 22 is `few` but 12 to 14 are `many`, as are 0 and 5. The
// sign is ignored.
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
        case RussianPlural::one:
            return one;
        case RussianPlural::few:
            return few;
        case RussianPlural::many:
            return many;
    }
    return many;
}

bool isLetter(char32_t c) {
    return u_isalpha(static_cast<UChar32>(c));
}

// Digits, spaces and punctuation shared between scripts are Common to ICU, so they are neither
// Cyrillic nor Latin.
bool isCyrillic(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(static_cast<UChar32>(c), &status) == USCRIPT_CYRILLIC;
}

bool isLatin(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(static_cast<UChar32>(c), &status) == USCRIPT_LATIN;
}

}  // namespace tekstush
