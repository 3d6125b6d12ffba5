/*
 * Converts text in three independent ways, each returning nothing when the input does not fit. For
 * numbers, scan() splits the text into digit strings, Number::parse() limits and reads them,
 * cardinal() builds words from groups of three digits, and spellOut() joins sign, whole part and
 * fraction. Transliteration replaces letter by letter and takes the case of multi-letter results
 * from a neighbour. The layout switch counts letters to choose a direction, then swaps characters
 * through one of two maps. The only shared state is constant tables and those maps, built on first
 * use.
 */
#include "Core/Clipboard/TextConverters.h"

#include "Core/Foundation/Text.h"

#include <unicode/uchar.h>

#include <array>
#include <unordered_map>

namespace tekstush {

namespace NumberWords {
namespace {

// Indexed by the digit itself; the empty first entry only keeps index and value equal.
constexpr std::array<std::u16string_view, 10> units = {u"",     u"один",  u"два",  u"три",    u"четыре",
                                                       u"пять", u"шесть", u"семь", u"восемь", u"девять"};
// Only one and two differ by gender, so triad() takes three and above from `units`.
constexpr std::array<std::u16string_view, 3> feminineUnits = {u"", u"одна", u"две"};
// Indexed by the value minus 10.
constexpr std::array<std::u16string_view, 10> teens = {u"десять",       u"одиннадцать", u"двенадцать",  u"тринадцать",
                                                       u"четырнадцать", u"пятнадцать",  u"шестнадцать", u"семнадцать",
                                                       u"восемнадцать", u"девятнадцать"};
// The first two entries stay empty because values below 20 are covered by `units` and `teens`.
constexpr std::array<std::u16string_view, 10> tens = {
    u"",          u"",           u"двадцать",  u"тридцать",    u"сорок",
    u"пятьдесят", u"шестьдесят", u"семьдесят", u"восемьдесят", u"девяносто"};
constexpr std::array<std::u16string_view, 10> hundreds = {
    u"", u"сто", u"двести", u"триста", u"четыреста", u"пятьсот", u"шестьсот", u"семьсот", u"восемьсот", u"девятьсот"};
// The three forms follow counts such as 1, 2 and 5: тысяча, тысячи, тысяч. `feminine` is the
// gender the count before the word must take: "одна тысяча" but "один миллион".
struct Scale {
    std::u16string_view one, few, many;
    bool feminine;
};
// Row k stands for 10^(3k).
constexpr std::array<Scale, 5> scales = {{
    {},
    {u"тысяча", u"тысячи", u"тысяч", true},
    {u"миллион", u"миллиона", u"миллионов", false},
    {u"миллиард", u"миллиарда", u"миллиардов", false},
    {u"триллион", u"триллиона", u"триллионов", false},
}};
// Stems indexed by the number of fraction digits minus one; spellOut() adds the ending.
constexpr std::array<std::u16string_view, 6> denominators = {u"десят",        u"сот",       u"тысячн",
                                                             u"десятитысячн", u"стотысячн", u"миллионн"};

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool isGroupSpace(char16_t c) {
    return c == u' ' || c == 0xA0 || c == 0x202F || c == 0x2009;
}

// Kept as strings because leading zeros and lengths matter until parse() has checked them: the
// fraction "05" means hundredths, not tenths.
struct Digits {
    bool negative = false;
    std::u16string integer;
    std::u16string fraction;
};

// One of the two accepted shapes, matched over the whole text: an integer in groups of three joined by
// `isGroupSeparator` (or, when `plainAllowed`, plain digits), then an optional fraction after `isFractionSeparator`.
template <class GroupSep, class FractionSep>
std::optional<Digits> scan(std::u16string_view s, GroupSep isGroupSeparator, bool plainAllowed,
                           FractionSep isFractionSeparator) {
    Digits out;
    std::size_t pos = 0;
    const std::size_t n = s.size();
    if (pos < n && (s[pos] == u'-' || s[pos] == 0x2212)) {
        out.negative = true;
        ++pos;
    }
    std::size_t start = pos;
    while (pos < n && isDigit(s[pos])) ++pos;
    if (pos == start) return std::nullopt;
    out.integer.assign(s.substr(start, pos - start));
    int groups = 0;
    // A grouped number starts with one to three digits. In "1234 567" no group is taken, so the
    // space is left over and the final length check refuses the text.
    if (out.integer.size() <= 3) {
        // A group is a separator and exactly three digits; a fourth digit rules it out, so "1
        // 2345" is refused. The bound on `pos` keeps the reads inside the text.
        while (pos + 3 < n && isGroupSeparator(s[pos]) && isDigit(s[pos + 1]) && isDigit(s[pos + 2]) &&
               isDigit(s[pos + 3]) && (pos + 4 == n || !isDigit(s[pos + 4]))) {
            out.integer.append(s.substr(pos + 1, 3));
            pos += 4;
            ++groups;
        }
    }
    if (groups == 0 && !plainAllowed) return std::nullopt;
    if (pos < n && isFractionSeparator(s[pos])) {
        start = ++pos;
        while (pos < n && isDigit(s[pos])) ++pos;
        // A separator with no digit after it, as in "5.", is not a number.
        if (pos == start) return std::nullopt;
        out.fraction.assign(s.substr(start, pos - start));
    }
    if (pos != n) return std::nullopt;
    return out;
}

// Does not check for overflow: parse() limits the length first. An empty string gives 0, which is
// how a missing fraction reads.
std::uint64_t readDigits(std::u16string_view digits) {
    std::uint64_t value = 0;
    for (char16_t c : digits) value = value * 10 + static_cast<std::uint64_t>(c - u'0');
    return value;
}

// True for 1, 21 and 101, but not for 11 or 111.
bool takesOneForm(std::uint64_t n) {
    return n % 10 == 1 && n % 100 != 11;
}

// 11 to 14 must be tested before the last digit: 12 gives тысяч, while 22 gives тысячи.
std::u16string_view scaleWord(const Scale& scale, std::uint64_t count) {
    auto r = count % 100, unit = count % 10;
    if (r >= 11 && r <= 14) return scale.many;
    if (unit == 1) return scale.one;
    if (unit >= 2 && unit <= 4) return scale.few;
    return scale.many;
}

// Puts a space only between words, so callers can add them without tracking which comes first.
void append(std::u16string& out, std::u16string_view word) {
    if (word.empty()) return;
    if (!out.empty()) out += u' ';
    out += word;
}

}  // namespace

std::optional<Number> Number::parse(std::u16string_view text) {
    // The order decides how a comma is read. "1,234" already fits this first form as 1 and 234
    // thousandths; "1,234,567" fails it at the second comma and is then read as a grouped integer
    // by the second form.
    auto digits = scan(text, isGroupSpace, true, [](char16_t c) { return c == u'.' || c == u','; });
    if (!digits)
        digits = scan(
            text, [](char16_t c) { return c == u','; }, false, [](char16_t c) { return c == u'.'; });
    if (!digits) return std::nullopt;
    // Refuses codes such as "007", while "0" and "0,5" pass.
    if (digits->integer.size() > 1 && digits->integer[0] == u'0') return std::nullopt;
    // Fifteen digits keep the trillions below 1000, and six fraction digits match the size of
    // `denominators`. Lengths are checked before trailing zeros go, so "1,0000000" is refused,
    // while "1,50" becomes 5 with one digit.
    if (digits->integer.size() > 15 || digits->fraction.size() > 6) return std::nullopt;
    while (!digits->fraction.empty() && digits->fraction.back() == u'0') digits->fraction.pop_back();
    Number number;
    number.isNegative = digits->negative;
    number.integer = readDigits(digits->integer);
    number.fraction = readDigits(digits->fraction);
    number.fractionDigits = static_cast<int>(digits->fraction.size());
    return number;
}

// Zero gives no words, as does a value outside 0 to 999; cardinal() handles a zero total itself.
std::vector<std::u16string_view> triad(int value, bool feminine) {
    std::vector<std::u16string_view> words;
    if (value < 0 || value > 999) return words;
    if (value >= 100) words.push_back(hundreds[static_cast<std::size_t>(value / 100)]);
    int r = value % 100;
    // 10 to 19 are single words, so no unit follows: 215 gives "двести", "пятнадцать".
    if (r >= 10 && r <= 19) {
        words.push_back(teens[static_cast<std::size_t>(r - 10)]);
    } else {
        if (r >= 20) words.push_back(tens[static_cast<std::size_t>(r / 10)]);
        int unit = r % 10;
        if (unit != 0) {
            words.push_back(feminine && unit <= 2 ? feminineUnits[static_cast<std::size_t>(unit)]
                                                  : units[static_cast<std::size_t>(unit)]);
        }
    }
    return words;
}

// Works from the trillions down and skips empty groups. 2001 with `feminine` false has group 2 at
// the thousands, feminine by its scale, and group 1 at the end: "две тысячи один".
std::u16string cardinal(std::uint64_t value, bool feminine) {
    if (value == 0) return u"ноль";
    constexpr std::uint64_t trillion = 1'000'000'000'000ULL;
    std::u16string out;
    if (std::uint64_t top = value / trillion; top != 0) {
        // No scale word lies beyond the trillions: a larger count of them is spelled whole.
        if (top < 1000) {
            for (auto word : triad(static_cast<int>(top), false)) append(out, word);
        } else {
            // The recursion goes one level deep at most: the largest 64-bit value holds 18 446 744
            // trillions, which is below a trillion itself.
            append(out, cardinal(top, false));
        }
        append(out, scaleWord(scales[4], top));
    }
    std::uint64_t divisor = 1'000'000'000ULL;
    // `k` is unsigned, so the loop leaves by the break at zero, before the decrement could wrap
    // around.
    for (std::size_t k = 3;; --k, divisor /= 1000) {
        int group = static_cast<int>(value / divisor % 1000);
        if (group != 0) {
            // Only the last group takes the caller's gender; the higher ones agree with their
            // scale word.
            bool groupFeminine = k == 0 ? feminine : scales[k].feminine;
            for (auto word : triad(group, groupFeminine)) append(out, word);
            if (k != 0) append(out, scaleWord(scales[k], static_cast<std::uint64_t>(group)));
        }
        if (k == 0) break;
    }
    return out;
}

std::optional<std::u16string> spellOut(std::u16string_view text) {
    std::u16string_view core = trimmed(text);
    if (core.empty()) return std::nullopt;
    // Relies on `core` being a view into `text`: the distance between their starts is the length
    // of the leading white space.
    std::size_t lead = static_cast<std::size_t>(core.data() - text.data());
    auto number = Number::parse(core);
    if (!number) return std::nullopt;
    std::u16string words;
    // "-0" is spelled without the minus.
    if (number->isNegative && (number->integer != 0 || number->fraction != 0)) append(words, u"минус");
    // Both counts are feminine to agree with "целая" and the denominator. "21,05" has fraction 5
    // with two digits and becomes "двадцать одна целая пять сотых". A non-zero fraction has at
    // least one digit, so the index below cannot go under zero.
    if (number->fraction != 0) {
        append(words, cardinal(number->integer, true));
        append(words, takesOneForm(number->integer) ? u"целая" : u"целых");
        append(words, cardinal(number->fraction, true));
        append(words, denominators[static_cast<std::size_t>(number->fractionDigits - 1)]);
        // Added directly, not through append(), because the ending belongs to the stem before it.
        words += takesOneForm(number->fraction) ? u"ая" : u"ых";
    } else {
        append(words, cardinal(number->integer, false));
    }
    std::u16string out(text.substr(0, lead));
    out += words;
    out += text.substr(lead + core.size());
    return out;
}

}  // namespace NumberWords

namespace Transliteration {
namespace {

// ICAO Doc 9303 as used in Russian international passports, for а…я (ё apart).
constexpr std::array<std::u16string_view, 32> table = {
    u"a", u"b", u"v", u"g", u"d", u"e",  u"zh", u"z",  u"i",  u"i",    u"k",  u"l", u"m", u"n", u"o",  u"p",
    u"r", u"s", u"t", u"u", u"f", u"kh", u"ts", u"ch", u"sh", u"shch", u"ie", u"y", u"",  u"e", u"iu", u"ia"};

// Expects a lower-case letter. ь gives an empty string, which is not the same as nothing: it
// counts as a Russian letter and simply disappears. ё needs its own line because its code lies
// outside а…я.
std::optional<std::u16string_view> lookup(char32_t lower) {
    if (lower >= U'а' && lower <= U'я') return table[lower - U'а'];
    if (lower == U'ё') return u"e";
    return std::nullopt;
}

}  // namespace

std::optional<std::u16string> latin(std::u16string_view input) {
    // Composes letters written as a base and a combining mark, such as й, so that the table finds
    // them and no stray mark is left behind.
    std::u16string text = nfc(input);
    std::vector<char32_t> chars;
    for (std::size_t i = 0; i < text.size();) chars.push_back(codePointAt(text, i, &i));
    std::u16string out;
    bool found = false;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
        auto latinText = lookup(static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
        if (!latinText) {
            appendCodePoint(out, c);
            continue;
        }
        found = true;
        if (!u_isupper(static_cast<UChar32>(c))) {
            out += *latinText;
            continue;
        }
        // A capital can become several letters, so a neighbour decides their case: the next
        // character if it is a letter, otherwise the previous one. "Щука" gives "Shchuka" and
        // "ЩУКА" gives "SHCHUKA"; a lone "Я" has no neighbour and gives "Ia".
        std::optional<char32_t> decider;
        if (i + 1 < chars.size() && isLetter(chars[i + 1]))
            decider = chars[i + 1];
        else if (i > 0)
            decider = chars[i - 1];
        bool allCaps = decider && u_isupper(static_cast<UChar32>(*decider));
        for (std::size_t k = 0; k < latinText->size(); ++k) {
            char16_t l = (*latinText)[k];
            // The shift to upper case works because the table holds only the letters a to z.
            out += (allCaps || k == 0) ? static_cast<char16_t>(l - u'a' + u'A') : l;
        }
    }
    if (!found) return std::nullopt;
    return out;
}

}  // namespace Transliteration

namespace KeyboardLayoutSwitch {
namespace {

// Paired position by position: the n-th characters of both sit on the same key.
constexpr std::u16string_view latinKeys = u"`qwertyuiop[]asdfghjkl;'zxcvbnm,./~QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>?@#$^&";
constexpr std::u16string_view cyrillicKeys =
    u"ёйцукенгшщзхъфывапролджэячсмитьбю.ЁЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮ,\"№;:?";
// Maps() walks both strings with one index, so they must stay equally long.
static_assert(latinKeys.size() == 73 && cyrillicKeys.size() == 73);

struct Maps {
    // Two maps are needed because some characters appear on both sides: "." becomes "ю" towards
    // Cyrillic but "/" towards Latin.
    std::unordered_map<char16_t, char16_t> latinToCyrillic, cyrillicToLatin;
    Maps() {
        for (std::size_t i = 0; i < latinKeys.size(); ++i) {
            latinToCyrillic.try_emplace(latinKeys[i], cyrillicKeys[i]);
            cyrillicToLatin.try_emplace(cyrillicKeys[i], latinKeys[i]);
        }
    }
};

// A local static is initialised once even when several threads arrive together.
const Maps& maps() {
    static const Maps instance;
    return instance;
}

bool isMarkOrJoiner(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_MN_MASK | U_GC_ME_MASK | U_GC_MC_MASK)) != 0 || c == 0x200D;
}

}  // namespace

std::optional<std::u16string> convert(std::u16string_view text) {
    // Digits and punctuation have no say in the direction; only letters are counted.
    std::size_t ascii = 0, cyrillic = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = codePointAt(text, i, &i);
        if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'))
            ++ascii;
        else if (c >= 0x400 && c <= 0x4FF && isLetter(c))
            ++cyrillic;
    }
    if (ascii == 0 && cyrillic == 0) return std::nullopt;
    // A tie goes to Cyrillic. "ghbdtn" has six Latin letters and none in Cyrillic, so it becomes
    // "привет".
    const auto& map = ascii < cyrillic ? maps().cyrillicToLatin : maps().latinToCyrillic;
    std::u16string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // A key stands for a whole character only: a letter carrying a combining mark stays as it is.
        if (i + 1 < out.size() && isMarkOrJoiner(out[i + 1])) continue;
        // One UTF-16 unit replaces one, so positions never shift. Characters without an entry,
        // including surrogate halves, stay as they are.
        if (auto it = map.find(out[i]); it != map.end()) out[i] = it->second;
    }
    if (out == text) return std::nullopt;
    return out;
}

}  // namespace KeyboardLayoutSwitch

}  // namespace tekstush
