/*
 * Finds phone numbers in a text and writes them anew with no-break spaces, brackets and hyphens. A
 * first pass takes numbers that begin with "+7" and stand by themselves; a second takes digits
 * that follow a phone symbol or word such as "тел.". Both strip the match down to its digits and
 * pluses and hand it to phone(), which splits off the country prefix and area code and groups the
 * remainder in pairs. The second pass runs its regex only if a cheaper scan has found a sign
 * before a possible number, so that scan has to accept whatever the regex could match.
 */
#include "Core/Typography/Rules/RuleHandlers.h"

#include "Core/Typography/Rules/TypographyPhone.h"

#include "Core/Foundation/Text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <charconv>
#include <optional>
#include <unordered_set>

// Typography rules: phone numbers.

namespace tekstush {

namespace TypographyPhone {

namespace {

// Joins prefix, area code and local number, so that a line cannot break inside a formatted number.
constexpr char16_t nbsp = u'\u00A0';

// The known area codes.
const std::unordered_set<std::int64_t>& exceptions() {
    // Built on the first call and shared by later ones, so callers get a reference to one
    // unchanging set.
    static const std::unordered_set<std::int64_t> codes = [] {
        std::unordered_set<std::int64_t> out{
            90,     391,    493,    495,    498,    499,    800,     812,     818,     958,     999,      3022,
            3412,   3422,   3432,   3434,   3435,   3452,   3462,    3466,    3472,    3511,    3512,     3525,
            3532,   3812,   3822,   3832,   3842,   3843,   3852,    3854,    3951,    3952,    3953,     4112,
            4152,   4162,   4212,   4232,   4242,   4712,   4722,    4725,    4732,    4741,    4742,     4752,
            4764,   4812,   4822,   4832,   4842,   4852,   4855,    4862,    4872,    4922,    4932,     4942,
            4964,   4966,   4967,   8112,   8142,   8152,   8172,    8182,    8202,    8212,    8312,     8313,
            8332,   8342,   8352,   8362,   8412,   8422,   8432,    8439,    8442,    8452,    8482,     8512,
            8612,   8622,   8632,   8642,   8652,   8672,   8712,    8722,    9142,    342633,  383612,   391379,
            411533, 416332, 423370, 423630, 482502, 851111, 4154451, 4154455, 4154459, 4826300, 41544513,
        };
        // Both ends of a pair belong to the range: {950, 953} adds 950, 951, 952 and 953.
        const std::pair<std::int64_t, std::int64_t> ranges[] = {{39131, 39179}, {39190, 39199}, {901, 934}, {936, 939},
                                                                {950, 953},     {960, 969},     {977, 989}, {991, 997}};
        for (const auto& [from, to] : ranges)
            for (std::int64_t code = from; code <= to; ++code) out.insert(code);
        return out;
    }();
    return codes;
}

// The plus is kept and counts towards the length that the callers test: "+7 (495) 123-45-67"
// becomes "+74951234567", twelve characters.
std::u16string digitsOf(std::u16string_view text) {
    std::u16string out;
    for (char16_t c : text)
        if (c == u'+' || (c >= u'0' && c <= u'9')) out += c;
    return out;
}

// Reads the characters as a whole number: empty input gives 0, one leading plus is skipped, and a
// lone plus, any other character or a value beyond 64 bits gives nothing. Leading zeros vanish, so
// "0495" reads as 495.
std::optional<std::int64_t> jsNumber(std::u16string_view chars) {
    if (chars.empty()) return 0;
    if (chars.front() == u'+') chars.remove_prefix(1);
    if (chars.empty()) return std::nullopt;
    std::string ascii;
    for (char16_t c : chars) {
        if (c < u'0' || c > u'9') return std::nullopt;
        ascii += static_cast<char>(c);
    }
    std::int64_t value = 0;
    // from_chars accepts no leading plus, which is why it was removed above. It reports overflow
    // through the error code, and this turns into "no number".
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (error != std::errc() || end != ascii.data() + ascii.size()) return std::nullopt;
    return value;
}

// Groups a local number in pairs counted from its end. An odd first digit stands alone in short
// numbers and joins the first pair in longer ones: "12345" gives "1-23-45", "123456" gives
// "12-34-56" and "1234567" gives "123-45-67".
std::u16string blocks(std::u16string_view chars) {
    std::u16string lead;
    if (chars.size() % 2 == 1) {
        lead = chars.substr(0, 1);
        // A lone character gets no hyphen with nothing after it.
        if (chars.size() < 6 && chars.size() > 1) lead += u'-';
        chars.remove_prefix(1);
    }
    std::u16string joined;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        // A hyphen goes in only where an even count of characters is left and they are all digits,
        // so a plus further on holds back the hyphens before it.
        if (i > 0 && (chars.size() - i) % 2 == 0 &&
            chars.substr(i).find_first_not_of(u"0123456789") == std::u16string_view::npos)
            joined += u'-';
        joined += chars[i];
    }
    return lead + joined;
}

// Writes the area code by its length: "3412" becomes "(34-12)", "39131" becomes "(391-31)" and
// "342633" becomes "(34-26-33)". Codes under four characters or over six are bracketed without
// hyphens, as in "(812)".
std::u16string prepare(std::u16string_view code) {
    const std::size_t n = code.size();
    std::u16string inner;
    if (n < 4) {
        const auto value = jsNumber(code);
        // These short codes stand bare, without brackets, as in "+7 495 123-45-67".
        if (value && (*value == 495 || *value == 499 || *value == 800 || (*value >= 901 && *value <= 999)))
            return std::u16string(code);
        inner = code;
    } else if (n == 4) {
        inner = std::u16string(code.substr(0, 2)) + u'-' + std::u16string(code.substr(2));
    } else if (n == 5) {
        inner = std::u16string(code.substr(0, 3)) + u'-' + std::u16string(code.substr(3));
    } else if (n == 6) {
        inner = std::u16string(code.substr(0, 2)) + u'-' + std::u16string(code.substr(2, 2)) + u'-' +
                std::u16string(code.substr(4));
    } else {
        inner = code;
    }
    return u"(" + inner + u")";
}

// Expects only digits and pluses, as digitsOf leaves them. "+74951234567" loses "+7", the
// remaining "4951234567" matches no code of eight to four digits but does match 495, and the
// result is "+7 495 123-45-67" with no-break spaces around the code.
std::u16string phone(std::u16string_view chars) {
    const std::size_t n = chars.size();
    // Fewer than eight characters are taken as a local number, with no area code looked for.
    if (n < 8) return blocks(chars);
    std::u16string prefix;
    std::u16string_view rest = chars;
    if (n >= 11) {
        if (chars[0] == u'+') {
            // Only Russian numbers are formatted; a foreign one just loses its spacing.
            if (chars[1] != u'7') return std::u16string(chars);
            prefix = std::u16string(u"+7") + nbsp;
            rest = chars.substr(2);
        } else if (chars[0] == u'8') {
            // A leading 8 is split off as a prefix only from eleven characters on; in a shorter
            // number it belongs to the code or the number itself.
            prefix = std::u16string(u"8") + nbsp;
            rest = chars.substr(1);
        }
    }
    std::optional<std::size_t> codeLength;
    // The longest code has to be tried first, since some codes begin with others: "39131" must win
    // over "391" for a number such as 3913112345.
    for (std::size_t length : {8, 7, 6, 5, 4, 3, 2}) {
        const std::size_t taken = std::min(length, rest.size());
        const auto value = jsNumber(rest.substr(0, taken));
        if (value && exceptions().contains(*value)) {
            codeLength = taken;
            break;
        }
    }
    // Without a known code the first five characters serve as one: "+74111234567" becomes "+7
    // (411-12) 3-45-67".
    const std::size_t split = codeLength.value_or(std::min<std::size_t>(5, rest.size()));
    return prefix + prepare(rest.substr(0, split)) + nbsp + blocks(rest.substr(split));
}

}  // namespace

// A quick test of whether the sign regex in process() is worth running. From each character that
// can begin a number it steps back over white space and an optional colon and looks for a sign
// ending there. A needless yes costs only a regex run: "котел. 5" passes because it ends in
// "тел.", and the regex then refuses it for the letter before. A wrong no would leave a number
// unformatted, so a sign added to the regex must be added here too.
bool maySignNumber(std::u16string_view text) {
    // The signs in full case folding; the symbols outside the basic plane are whole surrogate pairs.
    static constexpr std::u16string_view signs[] = {u"☎",    u"☏",       u"✆",         u"📠",      u"📞",
                                                    u"📱",    u"т.",      u"тел.",      u"ф.",     u"моб.",
                                                    u"факс", u"сотовый", u"мобильный", u"телефон"};
    // The length of "мобильный", the longest sign; a longer one needs this raised, or its
    // beginning would be cut off before the comparison.
    constexpr std::size_t longest = 9;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char16_t c = text[at];
        if (c != u'+' && c != u'(' && (c < u'0' || c > u'9')) continue;
        std::size_t end = at;
        while (end > 0 && isWhitespace(text[end - 1], WhitespaceSet::javaScript)) --end;
        // Tries the sign directly before the white space and, if a colon stands there, before that
        // colon. Zero means there is no second place to try.
        for (const std::size_t signEnd : {end, end > 0 && text[end - 1] == u':' ? end - 1 : std::size_t{0}}) {
            // The units whose folding ends a sign: the last units of the signs and their capitals.
            if (signEnd == 0 ||
                std::u16string_view(u".сСᲃйЙнН☎☏✆\xDCE0\xDCDE\xDCF1").find(text[signEnd - 1]) ==
                    std::u16string_view::npos)
                continue;
            // A unit folds to one unit at least, so a sign spans no more units than its folding has.
            const std::size_t start = signEnd > longest ? signEnd - longest : 0;
            // Full case folding turns one unit into three at most, so the buffer holds any folded
            // piece.
            char16_t folded[3 * longest];
            UErrorCode status = U_ZERO_ERROR;
            const int32_t length = u_strFoldCase(folded, static_cast<int32_t>(std::size(folded)), text.data() + start,
                                                 static_cast<int32_t>(signEnd - start), U_FOLD_CASE_DEFAULT, &status);
            // If folding fails, the decision is left to the regex rather than risk missing a
            // number.
            if (U_FAILURE(status)) return true;
            const std::u16string_view tail(folded, static_cast<std::size_t>(length));
            for (std::u16string_view sign : signs)
                if (tail.ends_with(sign)) return true;
        }
    }
    return false;
}

// The characters at which ^ and $ match in a JavaScript regex with the m flag, which the
// hand-written scan has to imitate.
bool isLineTerminator(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
}

// /(^|,| |\uF000)(\+7[\d\(\) \u00A0-]{10,18})(?=,|;|\uF000|$)/gm, scanned by hand from each "+7": the expression
// was tried at every space. None of the characters that may close the number belongs to its class, so only
// the whole run of them can match, and a number of twelve digits with its plus is written anew.
std::u16string internationalNumbers(std::u16string&& text) {
    const auto inNumber = [](char16_t c) {
        return (c >= u'0' && c <= u'9') || c == u'(' || c == u')' || c == u' ' || c == u'\u00A0' || c == u'-';
    };
    std::u16string out;
    // The end of the input already carried over to the output. It is zero exactly while no number
    // has been rewritten, since a rewritten number ends past the start of the text.
    std::size_t copied = 0;
    // Going on from the next unit cannot re-enter a rewritten number, because a run holds no plus
    // after its first.
    for (std::size_t plus = text.find(u"+7"); plus != std::u16string::npos; plus = text.find(u"+7", plus + 1)) {
        if (plus > 0 && !isLineTerminator(text[plus - 1]) && text[plus - 1] != u',' && text[plus - 1] != u' ' &&
            text[plus - 1] != u'\uF000')
            continue;
        // Reads up to nineteen units after "+7", one more than allowed, so an overlong run is
        // recognised without being read to its end.
        std::size_t end = plus + 2;
        while (end < text.size() && end < plus + 21 && inNumber(text[end])) ++end;
        const std::size_t run = end - plus - 2;
        if (run < 10 || run > 18) continue;
        if (end < text.size() && text[end] != u',' && text[end] != u';' && text[end] != u'\uF000' &&
            !isLineTerminator(text[end]))
            continue;
        const std::u16string chars = digitsOf(std::u16string_view(text).substr(plus, end - plus));
        // Twelve characters are the plus, the 7 and ten more digits; runs with more or fewer
        // digits stay as written.
        if (chars.size() != 12) continue;
        out.append(text, copied, plus - copied);
        out += phone(chars);
        copied = end;
    }
    if (copied == 0) return std::move(text);
    out.append(text, copied);
    return out;
}

// Copies the text for callers that keep theirs; the work is done by the overload that takes it
// over.
std::u16string process(const std::u16string& text) {
    return process(std::u16string(text));
}

std::u16string process(std::u16string&& text) {
    // The groups are the character before the sign, the sign, the colon with white space, and the
    // number. The first must not be a Russian letter, so that the end of a longer word is not
    // taken for a sign.
    static const JSRegex signed_(
        u"(^|[^а-яё])([☎☏✆📠📞📱]|т\\.|тел\\.|ф\\.|моб\\.|факс|сотовый|мобильный|телефон)(:?\\s*?)([+\\d(][\\d "
        u"\u00A0\\-()]{3,}\\d)",
        "gi");
    // A signed "+7" number may be matched by both passes. The second strips the formatting again
    // and gets the same digits, so the result does not change.
    std::u16string result = internationalNumbers(std::move(text));
    if (!maySignNumber(result)) return result;
    return signed_.replace(std::move(result), [](const JSRegex::Match& m) {
        const std::u16string chars = digitsOf(m.group(4));
        // The regex counts spaces and hyphens too, so "1 - 2" is long enough for it while holding
        // only two digits; such a match is put back unchanged.
        if (chars.size() < 5) return std::u16string(m.text());
        return std::u16string(m.group(1)) + std::u16string(m.group(2)) + std::u16string(m.group(3)) + phone(chars);
    });
}

}  // namespace TypographyPhone

namespace typography {

std::u16string ruPhoneNumber(std::u16string&& text, TypographyContext&) {
    return TypographyPhone::process(std::move(text));
}

}  // namespace typography

}  // namespace tekstush
