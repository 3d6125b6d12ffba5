/*
 * Judges words by their letters: where the word proper begins and ends, which language it is in,
 * how its case carries over to another word, and whether it closes a sentence. The work rests on
 * characters() and the three letter tests, so a letter with combining marks counts as one unit.
 * split separates the word from its surrounding punctuation, and startsSentence uses that core to
 * tell a sentence end from an abbreviation. The functions keep no state between calls.
 */
#include "Core/Keyboard/WordFunctions.h"

#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Characters.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <unordered_set>

namespace tekstush {

// The first code point decides, so a letter followed by combining accents is still a letter.
bool isLetterCharacter(std::u16string_view character) {
    return !character.empty() && u_hasBinaryProperty(static_cast<UChar32>(codePointAt(character, 0)), UCHAR_ALPHABETIC);
}

bool isUppercaseCharacter(std::u16string_view character) {
    if (character.empty()) return false;
    const char32_t scalar = singleScalar(character);
    if (scalar != multiScalar) return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_UPPERCASE);
    // Several code points have no single property to ask for, so the case mappings are compared.
    // The second condition excludes caseless clusters, which equal both of their mappings.
    return uppercased(character) == character && lowercased(character) != character;
}

bool isLowercaseCharacter(std::u16string_view character) {
    if (character.empty()) return false;
    const char32_t scalar = singleScalar(character);
    if (scalar != multiScalar) return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_LOWERCASE);
    return lowercased(character) == character && uppercased(character) != character;
}

namespace WordCorrector {

// "(don't!" gives "(", "don't" and "!": the core runs from the first letter to the last and keeps
// whatever stands between. Without a letter the whole word becomes the first part and the core is
// empty.
WordSplit split(std::u16string_view word) {
    const auto chars = characters(word);
    const auto first = std::ranges::find_if(chars, isLetterCharacter);
    if (first == chars.end()) return {std::u16string(word), {}, {}};
    const auto last = std::find_if(chars.rbegin(), chars.rend(), isLetterCharacter);
    // The clusters are views into word, so subtracting the data pointers yields offsets in it.
    const auto begin = static_cast<std::size_t>(first->data() - word.data());
    const auto end = static_cast<std::size_t>(last->data() - word.data()) + last->size();
    return {std::u16string(word.substr(0, begin)), std::u16string(word.substr(begin, end - begin)),
            std::u16string(word.substr(end))};
}

// Non-letters are ignored, so "abc1" is English. English needs each letter in ASCII, Russian each
// in U+0400 to U+04FF; "é" or a mix of both alphabets rules out both. The Russian range is the
// whole Cyrillic block, so Ukrainian letters pass too.
std::optional<LayoutLanguage> language(std::u16string_view word) {
    bool anyLetter = false, english = true, russian = true;
    for (std::u16string_view character : characters(word)) {
        if (!isLetterCharacter(character)) continue;
        anyLetter = true;
        const char32_t scalar = singleScalar(character);
        english = english && scalar != multiScalar && scalar < 0x80;
        russian = russian && scalar != multiScalar && scalar >= 0x400 && scalar <= 0x4FF;
    }
    if (!anyLetter) return std::nullopt;
    if (english) return LayoutLanguage::english;
    if (russian) return LayoutLanguage::russian;
    return std::nullopt;
}

namespace {

// The target with the letter at `letter` (an offset of a character) in upper case.
std::u16string upperCasingAt(std::u16string_view text, std::u16string_view letter) {
    const auto at = static_cast<std::size_t>(letter.data() - text.data());
    std::u16string result(text.substr(0, at));
    // The upper-case form may differ in length from the letter, so the text is rebuilt around it.
    result += uppercased(letter);
    result += text.substr(at + letter.size());
    return result;
}

}  // namespace

// From "HELLO", "привет" becomes "ПРИВЕТ"; from "Hello" it becomes "Привет". Mixed case such as
// "iPhone" and all lower case leave the target as it is, capitals included.
std::u16string applyingCase(std::u16string_view source, std::u16string_view target) {
    std::vector<std::u16string_view> letters;
    for (std::u16string_view character : characters(source))
        if (isLetterCharacter(character)) letters.push_back(character);
    const auto targetChars = characters(target);
    const auto targetLetter = std::ranges::find_if(targetChars, isLetterCharacter);
    if (letters.empty() || targetLetter == targetChars.end()) return std::u16string(target);
    // A lone capital such as "I" says nothing about the rest of the word, so it falls to the next
    // test, where all_of over no further letters holds, and capitalizes one letter.
    if (letters.size() > 1 && std::ranges::all_of(letters, isUppercaseCharacter)) return uppercased(target);
    if (isUppercaseCharacter(letters.front()) && std::all_of(letters.begin() + 1, letters.end(), isLowercaseCharacter))
        return upperCasingAt(target, *targetLetter);
    return std::u16string(target);
}

// Nothing is returned when there is no change to make: no letter, or a first letter that is not
// lower case.
std::optional<std::u16string> capitalizingFirstLetter(std::u16string_view text) {
    const auto chars = characters(text);
    const auto letter = std::ranges::find_if(chars, isLetterCharacter);
    if (letter == chars.end() || !isLowercaseCharacter(*letter)) return std::nullopt;
    // Declines a letter whose upper case is more than one character, as "ß" becoming "SS" would
    // be.
    if (characters(uppercased(*letter)).size() != 1) return std::nullopt;
    return upperCasingAt(text, *letter);
}

// Matches exactly, so the caller passes the core in lower case and without its final dot. The
// views in the table refer to string literals, which live as long as the program.
bool isAbbreviation(std::u16string_view lowercasedCore) {
    static const std::unordered_set<std::u16string_view> table{
        u"тыс",  u"млн",   u"млрд", u"трлн",  u"дес", u"руб",  u"коп",    u"долл",     u"дол",  u"шт",      u"кв",
        u"куб",  u"км",    u"см",   u"мм",    u"га",  u"барр", u"мин",    u"сек",      u"мес",  u"вв",      u"гг",
        u"стр",  u"пп",    u"чч",   u"гл",    u"абз", u"пт",   u"рис",    u"табл",     u"прим", u"сокр",    u"искл",
        u"напр", u"букв",  u"ср",   u"доп",   u"др",  u"изд",  u"ред",    u"сб",       u"ст",   u"устар",   u"шутл",
        u"яз",   u"лит",   u"лат",  u"англ",  u"нем", u"фр",   u"итал",   u"исп",      u"греч", u"кит",     u"яп",
        u"рус",  u"русск", u"укр",  u"араб",  u"евр", u"слав", u"венг",   u"латв",     u"кат",  u"словацк", u"хорв",
        u"трад", u"проф",  u"акад", u"зав",   u"зам", u"корр", u"чл",     u"тов",      u"св",   u"гр",      u"арх",
        u"кн",   u"ул",    u"пр",   u"просп", u"пер", u"пл",   u"гор",    u"обл",      u"пос",  u"рп",      u"корп",
        u"эт",   u"пом",   u"оф",   u"комн",  u"каб", u"ауд",  u"оз",     u"домовлад", u"тел",  u"нач",     u"обр",
        u"откр", u"внутр", u"дифф", u"гос",   u"юр",  u"физ",  u"отм",    u"пс",       u"mr",   u"mrs",     u"ms",
        u"dr",   u"vs",    u"jr",   u"sr",    u"fig", u"vol",  u"approx", u"inc",      u"corp", u"co",      u"ed",
        u"al",   u"chap",  u"bd",   u"ps",    u"upd",
    };
    return table.contains(lowercasedCore);
}

// Takes the word before the one in question; none or an empty one gives false. For "конец.»" the
// quote is stepped over, the dot is the mark and the core "конец" is no abbreviation, so the
// answer is true.
bool startsSentence(std::optional<std::u16string_view> previous) {
    if (!previous || previous->empty()) return false;
    static constexpr std::u16string_view closing = u"\u00BB\"'\u201D\u2019)]";
    const std::u16string_view word = *previous;
    std::size_t end = word.size();
    while (end > 0 && closing.find(word[end - 1]) != std::u16string_view::npos) --end;
    if (end == 0) return false;
    const char16_t mark = word[end - 1];
    if (mark != u'.' && mark != u'!' && mark != u'?' && mark != u'\u2026') return false;
    const std::u16string core = split(word).core;
    // Rejects single initials such as "А.", dotted forms such as "т.е.", whose core "т.е" holds a
    // dot, and bare numbers such as "5.", whose core is empty.
    if (characters(core).size() < 2 || core.find(u'.') != std::u16string::npos) return false;
    // The table matters for a dot alone: "руб." does not end a sentence, while "руб!" does.
    return mark != u'.' || !isAbbreviation(lowercased(core));
}

}  // namespace WordCorrector
}  // namespace tekstush
