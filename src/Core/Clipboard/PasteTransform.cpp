/*
 * Rewrites a text in one of the ways a paste menu offers, and works out which of those ways suit a
 * given text. The work goes through apply, which picks a helper by enum value; a helper answers
 * with nothing when the text does not fit it. The options function runs apply over the list from
 * allCases and keeps the results that differ from the input. Titles and groups come from a table
 * indexed by the same enum values. Nothing is kept between calls except the constant tables and
 * the cached list of cases.
 */
#include "Core/Clipboard/PasteTransform.h"

#include "Core/Clipboard/TextConverters.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/Text.h"

#include <unicode/coll.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_set>

namespace tekstush {

// These strings identify the transforms by name, separately from the titles shown to the user. The
// array size is fixed at 20, as is the one in the header's declaration, so a new transform changes
// both.
const EnumNames<PasteTransform, 20> pasteTransformNames{{{
    {PasteTransform::trimmed, "trimmed"},
    {PasteTransform::singleLine, "singleLine"},
    {PasteTransform::uppercase, "uppercase"},
    {PasteTransform::lowercase, "lowercase"},
    {PasteTransform::capitalized, "capitalized"},
    {PasteTransform::sentenceCase, "sentenceCase"},
    {PasteTransform::numberWords, "numberWords"},
    {PasteTransform::transliterated, "transliterated"},
    {PasteTransform::camelCase, "camelCase"},
    {PasteTransform::snakeCase, "snakeCase"},
    {PasteTransform::kebabCase, "kebabCase"},
    {PasteTransform::sortedLines, "sortedLines"},
    {PasteTransform::uniqueLines, "uniqueLines"},
    {PasteTransform::switchLayout, "switchLayout"},
    {PasteTransform::urlEncoded, "urlEncoded"},
    {PasteTransform::urlDecoded, "urlDecoded"},
    {PasteTransform::base64Encoded, "base64Encoded"},
    {PasteTransform::base64Decoded, "base64Decoded"},
    {PasteTransform::prettyJSON, "prettyJSON"},
    {PasteTransform::compactJSON, "compactJSON"},
}}};

namespace {

// The group number matters only in comparison with the entry just before: a change of number marks
// the start of a group.
struct Info {
    std::u16string_view title;
    int group;
};

// Indexed by the numeric value of PasteTransform, so the entries must stand in the order of the
// enum's declaration. An entry moved here alone would give a transform another one's title and
// group.
constexpr std::array<Info, 20> infos = {{
    {u"Без пробелов по краям", 0},
    {u"Одной строкой", 0},
    {u"ВЕРХНИЙ РЕГИСТР", 1},
    {u"нижний регистр", 1},
    {u"Каждое Слово С Заглавной", 1},
    {u"Как в предложении", 1},
    {u"Прописью", 2},
    {u"Транслит, как в загранпаспорте", 2},
    {u"camelCase", 3},
    {u"snake_case", 3},
    {u"kebab-case", 3},
    {u"Сортировать строки", 4},
    {u"Убрать повторы строк", 4},
    {u"Сменить раскладку", 5},
    {u"URL: закодировать", 6},
    {u"URL: раскодировать", 6},
    {u"Base64: закодировать", 6},
    {u"Base64: раскодировать", 6},
    {u"JSON: форматировать", 7},
    {u"JSON: в одну строку", 7},
}};

// The limits use different units: identifiers and options are measured in graphemes, Base64 in
// UTF-16 units once line breaks are removed, and JSON in UTF-8 bytes.
constexpr std::size_t maxIdentifierLength = 256;
constexpr std::size_t maxBase64Length = 1'048'576;
constexpr std::size_t maxJSONBytes = 1'048'576;
constexpr std::size_t maxOptionsLength = 100'000;

// The range takes in line feed, vertical tab, form feed and carriage return; the rest are next
// line, line separator and paragraph separator.
bool isNewline(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}
bool isSpace(char32_t c) {
    return isWhitespace(c, WhitespaceSet::whitespacesAndNewlines);
}
// Covers the three Unicode mark categories: nonspacing, spacing and enclosing.
bool isMark(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_MN_MASK | U_GC_MC_MASK | U_GC_ME_MASK)) != 0;
}
bool isUpper(char32_t c) {
    return u_isUUppercase(static_cast<UChar32>(c));
}
bool isLower(char32_t c) {
    return u_isULowercase(static_cast<UChar32>(c));
}
// Covers all the Unicode number categories, so Roman numeral signs and fractions count as well as
// decimal digits.
bool isNumber(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0;
}

std::u16string trimmedText(std::u16string_view text) {
    return std::u16string(trimmed(text));
}

// A run of white space, line breaks included, is only remembered, and becomes one space when a
// visible character follows. Runs at the start and end therefore vanish: " a \n b " gives "a b".
std::u16string singleLine(std::u16string_view text) {
    std::u16string out;
    bool pendingSpace = false;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t start = i;
        char32_t c = codePointAt(text, i, &i);
        if (isSpace(c)) {
            // While nothing has been written yet the flag stays false, which is what drops leading
            // space.
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out += u' ';
        pendingSpace = false;
        out.append(text.substr(start, i - start));
    }
    return out;
}

// The first character of every white-space delimited word upper case, everything else lower case.
std::u16string capitalized(std::u16string_view text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t start = i;
        char32_t c = codePointAt(text, i, &i);
        if (isSpace(c)) {
            out.append(text.substr(start, i - start));
            continue;
        }
        // Combining marks after the first character go with it, so that a letter written as base
        // plus accent is upper-cased as a whole.
        std::size_t firstEnd = i;
        while (firstEnd < text.size()) {
            std::size_t next = firstEnd;
            char32_t mark = codePointAt(text, next, &next);
            if (!isMark(mark)) break;
            firstEnd = next;
        }
        std::size_t wordEnd = firstEnd;
        while (wordEnd < text.size()) {
            std::size_t next = wordEnd;
            if (isSpace(codePointAt(text, next, &next))) break;
            wordEnd = next;
        }
        // The word is cut in two at firstEnd: "hELLO" becomes "H" from the first part and "ello"
        // from the second. White space between words was copied unchanged above.
        out += uppercased(text.substr(start, firstEnd - start));
        out += lowercased(text.substr(firstEnd, wordEnd - firstEnd));
        i = wordEnd;
    }
    return out;
}

// Lower-cases the whole text, then raises the first letter of the text, of each line and of each
// sentence. A sentence starts only where white space directly follows a terminator: "a. b" gives
// "A. B", but "a.b" gives "A.b".
std::u16string sentenceCase(std::u16string_view text) {
    std::u16string lower = lowercased(text);
    std::u16string out;
    out.reserve(lower.size());
    bool capitalizeNext = true, afterTerminator = false;
    for (std::size_t i = 0; i < lower.size();) {
        std::size_t start = i;
        char32_t c = codePointAt(lower, i, &i);
        // A combining mark belongs to the character before it.
        std::size_t end = i;
        while (end < lower.size()) {
            std::size_t next = end;
            if (!isMark(codePointAt(lower, next, &next))) break;
            end = next;
        }
        i = end;
        // The view points into the lower-cased copy, because lower-casing can change the length
        // and offsets into the original would not match.
        std::u16string_view character = std::u16string_view(lower).substr(start, end - start);
        // The flag is only raised here, never lowered, so a capital still owed from earlier
        // survives.
        if (afterTerminator && isSpace(c)) capitalizeNext = true;
        if (isNewline(c) || capitalizeNext) {
            if (isLetter(c)) {
                out += uppercased(character);
                capitalizeNext = false;
            } else {
                // A line break or a non-letter keeps the capital owed, so opening quotes, dashes
                // and digits are passed over until a letter comes: "«привет" gives "«Привет".
                out += character;
                capitalizeNext = true;
            }
        } else {
            out += character;
            capitalizeNext = false;
        }
        // Set from the base character on each round, so it describes just the character before the
        // next one. In "Wait... what" the last dot is the one that counts.
        afterTerminator = c == U'.' || c == U'!' || c == U'?' || c == U'…';
    }
    return out;
}

// Splits at characters that are neither letters nor numbers, and at changes of case inside a run.
// "parseHTTPResponse2Go" gives "parse", "HTTP", "Response2" and "Go". Empty words are not
// produced, so separators in a row act as one.
std::vector<std::u16string> identifierWords(std::u16string_view text) {
    std::vector<std::u16string> words;
    std::u16string current;
    char32_t last = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t start = i;
        char32_t c = codePointAt(text, i, &i);
        // A mark joins the current word without touching last, so the boundary test below still
        // sees the base letter. A mark with no word before it falls through and acts as a
        // separator.
        if (isMark(c) && !current.empty()) {
            current.append(text.substr(start, i - start));
            continue;
        }
        if (!isLetter(c) && !isNumber(c)) {
            if (!current.empty()) words.push_back(std::move(current));
            // The string has just been moved from, so it is cleared to bring it back to a known
            // empty state.
            current.clear();
            continue;
        }
        if (!current.empty()) {
            std::size_t after = i;
            std::optional<char32_t> next;
            if (after < text.size()) next = codePointAt(text, after);
            // The first case splits "fooBar" and "v2Beta" before the capital. The second splits
            // before the last capital of an acronym when a small letter follows: in "HTTPResponse"
            // it fires at "R", since "P" and "R" are capitals and "e" is not.
            bool boundary = ((isLower(last) || isNumber(last)) && isUpper(c)) ||
                            (isUpper(last) && isUpper(c) && next && isLower(*next));
            if (boundary) {
                words.push_back(std::move(current));
                current.clear();
            }
        }
        current.append(text.substr(start, i - start));
        last = c;
    }
    if (!current.empty()) words.push_back(std::move(current));
    return words;
}

// Gives nothing for text with an inner line break, with more than 256 graphemes or without a
// letter or number. "Hello big-World" becomes "helloBigWorld", "hello_big_world" or
// "hello-big-world".
std::optional<std::u16string> identifier(PasteTransform transform, std::u16string_view text) {
    std::u16string_view core = trimmed(text);
    // A text has at least as many UTF-16 units as graphemes, so the cheap size test spares short
    // texts the grapheme count.
    if (core.size() > maxIdentifierLength && graphemeCount(core) > maxIdentifierLength) return std::nullopt;
    for (std::size_t i = 0; i < core.size();)
        if (isNewline(codePointAt(core, i, &i))) return std::nullopt;
    auto words = identifierWords(core);
    if (words.empty()) return std::nullopt;
    std::u16string out;
    for (std::size_t k = 0; k < words.size(); ++k) {
        switch (transform) {
            case PasteTransform::camelCase:
                out += k == 0 ? lowercased(words[k]) : capitalizedFirst(lowercased(words[k]));
                break;
            case PasteTransform::snakeCase:
                if (k != 0) out += u'_';
                out += lowercased(words[k]);
                break;
            // Kebab case lands here; apply passes no transform other than the three identifier
            // ones.
            default:
                if (k != 0) out += u'-';
                out += lowercased(words[k]);
                break;
        }
    }
    return out;
}

// Returns views into text, which must outlive them, without the line breaks. There is one more
// line than there are breaks, so "a\r\nb\n" gives "a", "b" and an empty last line, and an empty
// text gives one empty line.
std::vector<std::u16string_view> splitLines(std::u16string_view text) {
    std::vector<std::u16string_view> lines;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t start = i;
        char32_t c = codePointAt(text, i, &i);
        if (!isNewline(c)) continue;
        // Takes the line feed along with its carriage return, so a CRLF pair ends one line instead
        // of adding an empty one.
        if (c == U'\r' && i < text.size() && text[i] == u'\n') ++i;
        lines.push_back(text.substr(lineStart, start - lineStart));
        lineStart = i;
    }
    lines.push_back(text.substr(lineStart));
    return lines;
}

// Runs operation on the lines in place and joins them with line feeds, whatever breaks the text
// had. A final break is set aside first and put back after, so its empty line is not sorted to the
// top: "b\na\n" gives "a\nb\n". Fewer than two real lines give nothing.
template <class Operation>
std::optional<std::u16string> mapLines(std::u16string_view text, Operation operation) {
    auto lines = splitLines(text);
    bool finalBreak = false;
    if (lines.size() >= 2 && lines.back().empty()) {
        lines.pop_back();
        finalBreak = true;
    }
    if (lines.size() < 2) return std::nullopt;
    operation(lines);
    std::u16string out;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k != 0) out += u'\n';
        out += lines[k];
    }
    if (finalBreak) out += u'\n';
    return out;
}

// Orders lines by Russian collation, with digit runs compared as numbers, so "файл 2" comes before
// "файл 10". The sort is stable: lines the collator finds equal keep their order.
void sortLines(std::vector<std::u16string_view>& lines) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("ru"), status));
    if (U_FAILURE(status) || !collator) {
        // Without a collator the lines are ordered by plain UTF-16 unit values, so the transform
        // still gives a result.
        std::stable_sort(lines.begin(), lines.end());
        return;
    }
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    std::stable_sort(lines.begin(), lines.end(), [&](std::u16string_view a, std::u16string_view b) {
        // ICU functions return at once when handed a failure code, so each comparison starts from
        // a fresh status.
        UErrorCode error = U_ZERO_ERROR;
        return collator->compare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()),
                                 error) == UCOL_LESS;
    });
}

// Compares lines by their NFC form, so "é" as one code point equals "e" plus a combining accent.
// The first occurrence stays, in its own spelling and place.
void uniqueLines(std::vector<std::u16string_view>& lines) {
    std::unordered_set<std::u16string> seen;
    std::vector<std::u16string_view> kept;
    for (auto line : lines)
        if (seen.insert(nfc(line)).second) kept.push_back(line);
    lines = std::move(kept);
}

// Tests ASCII ranges directly, so the bytes of a multibyte UTF-8 character all fail and get
// escaped.
bool isUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

constexpr char hexDigits[] = "0123456789ABCDEF";

// Escapes byte by byte over the UTF-8 form, so one character can yield several escapes: "я" is the
// bytes D1 8F and becomes "%D1%8F". A space becomes "%20", not a plus sign.
std::u16string urlEncoded(std::u16string_view text) {
    std::u16string out;
    for (unsigned char byte : utf8(text)) {
        if (isUnreserved(static_cast<char>(byte))) {
            out += static_cast<char16_t>(byte);
        } else {
            out += u'%';
            out += static_cast<char16_t>(hexDigits[byte >> 4]);
            out += static_cast<char16_t>(hexDigits[byte & 15]);
        }
    }
    return out;
}

// Returns -1 for anything but a hexadecimal digit; callers must test for it before combining
// digits.
int hexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Strict UTF-8: nothing for malformed bytes, overlong forms or encoded surrogates.
std::optional<std::u16string> decodeUtf8(std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // The first call has no buffer and only measures. A buffer overflow status is thus the
    // expected outcome for non-empty input, and other failures mean malformed bytes.
    u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::u16string out(static_cast<std::size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    // The buffer has exactly the measured length, leaving no room for a terminator. ICU reports
    // that as a warning, which U_FAILURE does not count as a failure.
    u_strFromUTF8(out.data(), length, nullptr, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

// Gives nothing for a text without a percent sign, with a broken escape or whose decoded bytes are
// not valid UTF-8. A plus sign stays a plus sign.
std::optional<std::u16string> urlDecoded(std::u16string_view text) {
    if (text.find(u'%') == std::u16string_view::npos) return std::nullopt;
    std::string bytes = utf8(text);
    std::string decoded;
    decoded.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%') {
            decoded += bytes[i];
            continue;
        }
        // Both digits must lie inside the text: for "%41" at index 0 the last one is at 2, within
        // the size of 3, while "%4" is refused.
        if (i + 2 >= bytes.size()) return std::nullopt;
        int high = hexDigitValue(static_cast<char16_t>(static_cast<unsigned char>(bytes[i + 1])));
        int low = hexDigitValue(static_cast<char16_t>(static_cast<unsigned char>(bytes[i + 2])));
        if (high < 0 || low < 0) return std::nullopt;
        // For "%41" this is 4 * 16 + 1 = 65, the letter "A".
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Decoding waits until the bytes are complete, because one character may be spread over
    // several escapes.
    return decodeUtf8(decoded);
}

constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Takes three bytes at a time as a 24-bit number and writes it as four 6-bit digits. "Hi" is 48
// 69, so the chunk is 0x486900 and the digits 18, 6 and 36 give "SGk", followed by one "=".
std::u16string base64Encoded(std::u16string_view text) {
    std::string bytes = utf8(text);
    std::u16string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t chunk = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        if (n > 1) chunk |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (n > 2) chunk |= static_cast<unsigned char>(bytes[i + 2]);
        // A group of n bytes fills n + 1 digits; the remaining places get "=".
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? static_cast<char16_t>(base64Alphabet[(chunk >> (18 - 6 * k)) & 63]) : u'=';
    }
    return out;
}

// The inverse of base64Alphabet for a single digit, and -1 for other characters, "=" included.
int base64Value(char16_t c) {
    if (c >= u'A' && c <= u'Z') return c - u'A';
    if (c >= u'a' && c <= u'z') return c - u'a' + 26;
    if (c >= u'0' && c <= u'9') return c - u'0' + 52;
    if (c == u'+') return 62;
    if (c == u'/') return 63;
    return -1;
}

// Accepts the standard and the URL-safe alphabet, with or without padding, and ignores line
// breaks. Other white space inside the text makes it fail. The result must be non-empty, readable
// UTF-8 text, since ordinary words can also consist of Base64 digits.
std::optional<std::u16string> decodeBase64(std::u16string_view text) {
    std::u16string clean;
    std::u16string_view core = trimmed(text);
    for (std::size_t i = 0; i < core.size();) {
        std::size_t start = i;
        if (!isNewline(codePointAt(core, i, &i))) clean.append(core.substr(start, i - start));
    }
    // Counted after line breaks are removed and before missing padding is added.
    if (clean.size() < 8 || clean.size() > maxBase64Length) return std::nullopt;
    for (char16_t& c : clean) {
        if (c == u'-')
            c = u'+';
        else if (c == u'_')
            c = u'/';
        else if (c != u'=' && base64Value(c) < 0)
            return std::nullopt;
    }
    // Completes the last group of four. A remainder of 1 cannot occur in valid Base64, because one
    // digit carries 6 bits and a byte needs 8.
    switch (clean.size() % 4) {
        case 3:
            clean += u"=";
            break;
        case 2:
            clean += u"==";
            break;
        case 1:
            return std::nullopt;
        default:
            break;
    }
    // Padding only at the very end, at most two.
    std::size_t padding = 0;
    while (padding < clean.size() && clean[clean.size() - 1 - padding] == u'=') ++padding;
    // The first "=" must be where the final run of them starts. Without padding find returns npos,
    // which is not less than the size, so the test passes.
    if (padding > 2 || clean.find(u'=') < clean.size() - padding) return std::nullopt;
    std::string bytes;
    bytes.reserve(clean.size() / 4 * 3);
    for (std::size_t i = 0; i < clean.size(); i += 4) {
        std::uint32_t chunk = 0;
        int valid = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Padding contributes zero bits, which keeps the digits before it at their proper
            // places in the chunk.
            int value = clean[i + k] == u'=' ? 0 : base64Value(clean[i + k]);
            if (clean[i + k] != u'=') ++valid;
            chunk = chunk << 6 | static_cast<std::uint32_t>(value);
        }
        // Two real digits carry one byte, three carry two and four carry three. The group "SGk="
        // has three, so it yields 0x48 and 0x69 and drops the empty third byte. The padding check
        // above leaves at least two.
        bytes += static_cast<char>(chunk >> 16);
        if (valid > 2) bytes += static_cast<char>(chunk >> 8 & 0xFF);
        if (valid > 3) bytes += static_cast<char>(chunk & 0xFF);
    }
    auto decoded = decodeUtf8(bytes);
    if (!decoded || decoded->empty()) return std::nullopt;
    for (std::size_t i = 0; i < decoded->size();) {
        char32_t c = codePointAt(*decoded, i, &i);
        auto type = u_charType(static_cast<UChar32>(c));
        // A control or format character that is not white space, such as NUL, marks the result as
        // something other than plain text.
        if ((type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) && !isSpace(c)) return std::nullopt;
    }
    return decoded;
}

// Parses only to check; what comes back is the trimmed source. The formatter then works on the
// original characters, so key order, number spelling and escapes stay as written.
std::optional<std::u16string> validJSON(std::u16string_view text) {
    std::u16string_view core = trimmed(text);
    // A look at the first character turns away most plain text before any conversion or parsing.
    // Bare values such as a number or a string are not accepted.
    if (core.empty() || (core.front() != u'{' && core.front() != u'[')) return std::nullopt;
    std::string bytes = utf8(core);
    if (bytes.size() > maxJSONBytes) return std::nullopt;
    auto json = parseJson(bytes, maxJSONBytes);
    if (!json || !(json->is_object() || json->is_array())) return std::nullopt;
    return std::u16string(core);
}

}  // namespace

namespace PasteTransforms {

std::span<const PasteTransform> allCases() {
    // Static, because the returned span points into it and must stay valid after the call.
    static const auto cases = pasteTransformNames.all();
    return cases;
}

std::u16string_view title(PasteTransform transform) {
    return infos[static_cast<std::size_t>(transform)].title;
}

// The first transform never starts a group, which also keeps index - 1 in range. For example,
// uppercase has group 1 after singleLine with group 0, so it does; lowercase follows with group 1
// and does not.
bool startsGroup(PasteTransform transform) {
    auto index = static_cast<std::size_t>(transform);
    return index != 0 && infos[index - 1].group != infos[index].group;
}

// Nothing means that the transform does not suit the text. A result may still equal the input;
// options filters that out, but a direct caller has to compare for itself.
std::optional<std::u16string> apply(PasteTransform transform, std::u16string_view text) {
    switch (transform) {
        case PasteTransform::trimmed:
            return trimmedText(text);
        case PasteTransform::singleLine:
            return singleLine(text);
        case PasteTransform::uppercase:
            return uppercased(text);
        case PasteTransform::lowercase:
            return lowercased(text);
        case PasteTransform::capitalized:
            return capitalized(text);
        case PasteTransform::sentenceCase:
            return sentenceCase(text);
        case PasteTransform::numberWords:
            return NumberWords::spellOut(text);
        case PasteTransform::transliterated:
            return Transliteration::latin(text);
        case PasteTransform::camelCase:
        case PasteTransform::snakeCase:
        case PasteTransform::kebabCase:
            return identifier(transform, text);
        case PasteTransform::sortedLines:
            return mapLines(text, sortLines);
        case PasteTransform::uniqueLines:
            return mapLines(text, uniqueLines);
        case PasteTransform::switchLayout:
            return KeyboardLayoutSwitch::convert(text);
        case PasteTransform::urlEncoded:
            return urlEncoded(text);
        case PasteTransform::urlDecoded:
            return urlDecoded(text);
        case PasteTransform::base64Encoded:
            return base64Encoded(text);
        case PasteTransform::base64Decoded:
            return decodeBase64(text);
        case PasteTransform::prettyJSON:
        case PasteTransform::compactJSON: {
            // Validation comes first because the formatter does not check its input.
            auto json = validJSON(text);
            if (!json) return std::nullopt;
            return JSONFormatter::format(*json, transform == PasteTransform::prettyJSON);
        }
    }
    // Reached only for a value outside the enum. With no default label above, a compiler can warn
    // when a new transform lacks a case.
    return std::nullopt;
}

// Runs the remaining 17 transforms in full to learn their results, which is why very long texts
// get an empty list up front. Results come in the order of allCases.
std::vector<Option> options(std::u16string_view text) {
    std::vector<Option> out;
    if (text.size() > maxOptionsLength && graphemeCount(text) > maxOptionsLength) return out;
    for (auto transform : allCases()) {
        // These three are left out of the list but still work through apply. The two encoders give
        // a result for any text, so applying says nothing about whether they suit it.
        if (transform == PasteTransform::switchLayout || transform == PasteTransform::urlEncoded ||
            transform == PasteTransform::base64Encoded)
            continue;
        auto result = apply(transform, text);
        // Drops results that do not apply, change nothing or leave nothing visible.
        if (!result || *result == text || isBlank(*result)) continue;
        out.push_back({transform, std::move(*result)});
    }
    return out;
}

}  // namespace PasteTransforms

namespace JSONFormatter {

// Copies the text in one pass, tracking only the nesting depth and whether it is inside a string.
// White space outside strings is dropped and written anew.
std::u16string format(std::u16string_view json, bool pretty) {
    std::u16string out;
    out.reserve(json.size() + json.size() / 4);
    std::size_t depth = 0;
    bool inString = false, escaped = false;
    // Reads depth by reference at the time of the call, so depth must be changed before newline is
    // called.
    auto newline = [&] {
        out += u'\n';
        out.append(depth * 2, u' ');
    };
    for (std::size_t i = 0; i < json.size();) {
        std::size_t start = i;
        char32_t c = codePointAt(json, i, &i);
        if (inString) {
            out.append(json.substr(start, i - start));
            if (escaped)
                escaped = false;
            else if (c == U'\\')
                escaped = true;
            else if (c == U'"')
                inString = false;
            continue;
        }
        switch (c) {
            case U'"':
                out += u'"';
                inString = true;
                break;
            case U'{':
            case U'[': {
                char16_t closer = c == U'{' ? u'}' : u']';
                // Looks past white space for the matching closer, so "{ }" comes out as "{}". Such
                // a container skips its closer here and leaves depth alone; the closing case below
                // never sees it.
                std::size_t next = i;
                while (next < json.size()) {
                    std::size_t after = next;
                    if (!isSpace(codePointAt(json, after, &after))) break;
                    next = after;
                }
                out += static_cast<char16_t>(c);
                if (next < json.size() && json[next] == closer) {
                    out += closer;
                    i = next + 1;
                } else if (pretty) {
                    ++depth;
                    newline();
                }
                break;
            }
            case U'}':
            case U']':
                if (pretty) {
                    // Lowered before the line break, so the closer lines up with the line that
                    // opened it. The guard stops the unsigned depth from wrapping round.
                    if (depth > 0) --depth;
                    newline();
                }
                out += static_cast<char16_t>(c);
                break;
            case U',':
                out += u',';
                if (pretty) newline();
                break;
            case U':':
                out += pretty ? u": " : u":";
                break;
            default:
                // Numbers, true, false and null are copied through here one character at a time.
                if (!isSpace(c)) out.append(json.substr(start, i - start));
                break;
        }
    }
    return out;
}

}  // namespace JSONFormatter

}  // namespace tekstush
