/*
 * Recognises tokens by their shape alone, without a dictionary, so that correction can leave them
 * as typed. isLiteralToken strips the surrounding punctuation and then tests for links, paths,
 * options, identifiers and dotted names, while isAcronym and keepsItsSpelling look at capitals and
 * digits in a word.
 */
#include "Core/Autocorrect/LiteralTokens.h"

#include "Core/Foundation/Text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <vector>

namespace tekstush::WordCorrector {

namespace {

bool isDigit(char32_t c) {
    return u_isdigit(static_cast<UChar32>(c));
}
bool isLower(char32_t c) {
    return u_islower(static_cast<UChar32>(c));
}
bool isUpper(char32_t c) {
    return u_isupper(static_cast<UChar32>(c));
}
bool isAlphanumeric(char32_t c) {
    return isLetter(c) || isDigit(c);
}

// The token without the brackets, quotes and sentence marks around it.
std::u16string_view bare(std::u16string_view token) {
    static constexpr std::u16string_view opening = u"([{«\"'„“‘";
    static constexpr std::u16string_view closing = u")]}»\"'”’.,;:!?…";
    while (!token.empty() && opening.find(token.front()) != std::u16string_view::npos) token.remove_prefix(1);
    while (!token.empty() && closing.find(token.back()) != std::u16string_view::npos) token.remove_suffix(1);
    return token;
}

std::vector<char32_t> scalars(std::u16string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next = i + 1;
        out.push_back(codePointAt(text, i, &next));
        i = next;
    }
    return out;
}

// The start must be given in lower case, because only the text is lower-cased.
bool startsWithIgnoringCase(std::u16string_view text, std::u16string_view start) {
    return text.size() >= start.size() && lowercased(text.substr(0, start.size())) == start;
}

// A dot between two alphanumerics whose right side starts with a small letter or a digit.
bool hasNameDot(const std::vector<char32_t>& c) {
    // The loop bounds leave a character on each side of the dot. A dot that fails does not end the
    // search, as a later one may still qualify.
    for (std::size_t i = 1; i + 1 < c.size(); ++i) {
        if (c[i] != U'.' || !isAlphanumeric(c[i - 1]) || !isAlphanumeric(c[i + 1])) continue;
        if (!isLower(c[i + 1]) && !isDigit(c[i + 1])) continue;
        const bool singleBefore = i < 2 || !isAlphanumeric(c[i - 2]);
        const bool singleAfter = i + 2 >= c.size() || !isAlphanumeric(c[i + 2]);
        // One longer side is enough: 10.5 and file.txt count as names, while т.е and 3.5 do not.
        if (!(singleBefore && singleAfter)) return true;
    }
    return false;
}

}  // namespace

bool isLiteralToken(std::u16string_view token) {
    const std::u16string_view s = bare(token);
    if (s.empty()) return false;
    if (s.find(u"://") != std::u16string_view::npos || startsWithIgnoringCase(s, u"www.")) return true;
    if (s.find_first_of(u"@/\\_") != std::u16string_view::npos) return true;
    const std::vector<char32_t> c = scalars(s);
    // A letter or second hyphen must follow, so -x and --name match but a negative number such as
    // -5 does not.
    if (c.size() >= 2 && c[0] == U'-' && (isLetter(c[1]) || c[1] == U'-')) return true;
    for (std::size_t i = 0; i + 1 < c.size(); ++i) {
        if (isLetter(c[i]) && isDigit(c[i + 1])) return true;
        if (isLetter(c[i]) && c[i + 1] == U'-' && i + 2 < c.size() && isDigit(c[i + 2])) return true;
        if (isLower(c[i]) && isUpper(c[i + 1])) return true;
    }
    return hasNameDot(c);
}

// Requires capitals first and small letters after; a capital after a small letter fails.
// Characters that are not letters are skipped. СНИЛСа has five capitals and an ending of one, so
// it passes; Dog has only one capital before its ending and fails.
bool isAcronym(std::u16string_view word) {
    std::size_t capitals = 0, ending = 0;
    for (const char32_t c : scalars(word)) {
        if (!isLetter(c)) continue;
        if (isUpper(c) && ending == 0)
            ++capitals;
        else if (isLower(c))
            ++ending;
        else
            return false;
    }
    if (capitals == 0 || capitals > maximumAcronymLetters) return false;
    return ending == 0 || (capitals >= 2 && ending <= maximumAcronymEnding);
}

bool keepsItsSpelling(std::u16string_view word) {
    const std::vector<char32_t> c = scalars(word);
    return isAcronym(word) || std::any_of(c.begin(), c.end(), isDigit);
}

}  // namespace tekstush::WordCorrector
