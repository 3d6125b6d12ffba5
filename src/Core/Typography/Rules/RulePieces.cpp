#include "Core/Typography/Rules/RulePieces.h"

#include "Core/Foundation/Text.h"

#include <array>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace tekstush::typography {

std::u16string capitals(const TypographyContext& context) {
    std::u16string out;
    for (TypographyLocale locale : context.locales) out += locale == TypographyLocale::russian ? u"А-ЯЁ" : u"A-Z";
    return out;
}

namespace {

// ASCII and the basic Cyrillic letters fold one unit to one, the same in full folding as in simple.
bool foldsAlone(char16_t c) {
    return c < 0x80 || (c >= 0x0400 && c <= 0x045F);
}

char16_t foldedAlone(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 0x20);
    if (c >= 0x0410 && c <= 0x042F) return static_cast<char16_t>(c + 0x20);  // А-Я
    if (c >= 0x0400 && c <= 0x040F) return static_cast<char16_t>(c + 0x50);  // Ѐ-Џ
    return c;
}

}  // namespace

bool containsFolded(std::u16string_view text, std::u16string_view words) {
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
    // One pass for all the words: a position is tried only when a word begins with its unit's low byte.
    std::vector<std::u16string_view> list;
    std::array<bool, 256> beginsWord{};
    for (std::size_t at = 0; at <= words.size();) {
        const std::size_t bar = std::min(words.find(u'|', at), words.size());
        const std::u16string_view word = words.substr(at, bar - at);
        if (word.empty()) return true;
        list.push_back(word);
        beginsWord[word[0] & 0xFF] = true;
        at = bar + 1;
    }
    const std::u16string_view haystack = folded;
    for (std::size_t at = 0; at < haystack.size(); ++at) {
        if (!beginsWord[haystack[at] & 0xFF]) continue;
        for (const std::u16string_view word : list)
            if (haystack.substr(at).starts_with(word)) return true;
    }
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

}  // namespace tekstush::typography
