/*
 * Holds the word rules that completion relies on and follows the words typed in a field. The free
 * functions compare and classify single words on whole characters, with fold as the shared
 * comparison form. TypedSentence takes a window of finished words through update, keeps the latest
 * ones in `words` and moves the overflow into `earlier`. Its readers then cut the current sentence
 * or the language model's context out of that state, after checking that the given context still
 * matches it.
 */
#include "Core/Suggestions/SuggestionText.h"

#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Characters.h"
#include "Core/Keyboard/WordFunctions.h"

#include <algorithm>

namespace tekstush {
namespace {

bool isSentenceEnd(std::u16string_view c) {
    return c == u"." || c == u"!" || c == u"?" || c == u"…";
}

bool isClosingQuote(std::u16string_view c) {
    return c == u"»" || c == u"“" || c == u"”" || c == u"\"" || c == u"'" || c == u"’" || c == u")";
}

bool isJoiner(std::u16string_view c) {
    return c == u"-" || c == u"'" || c == u"’";
}

bool inScript(char32_t c, LayoutLanguage language) {
    // Russian takes the whole 0x400 to 0x4FF block, so ё (0x451) passes; other languages take
    // ASCII, so é does not.
    return language == LayoutLanguage::russian ? (c >= 0x400 && c <= 0x4FF) : c < 0x80;
}

bool isLineBreak(char16_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::u16string joined(std::vector<std::u16string>::const_iterator begin,
                      std::vector<std::u16string>::const_iterator end) {
    std::u16string out;
    for (auto it = begin; it != end; ++it) {
        if (it != begin) out += u' ';
        out += *it;
    }
    return out;
}

// Looks only at the first `count` words, which lets update ask how things stood before the last
// word. `count` must not exceed the size; an empty tail matches.
bool endsWith(const std::vector<std::u16string>& words, std::size_t count, const std::vector<std::u16string>& tail) {
    return tail.size() <= count &&
           std::equal(tail.begin(), tail.end(), words.begin() + static_cast<std::ptrdiff_t>(count - tail.size()));
}

}  // namespace

std::u16string SuggestionContext::text() const {
    std::u16string out;
    for (const auto& word : previousWords) {
        out += word;
        out += u' ';
    }
    if (previousWords.empty()) return fragment;
    return out + fragment;
}

namespace SuggestionText {

std::u16string fold(std::u16string_view text) {
    // Latin and Russian letters, the keystroke's common case, need no ICU.
    std::u16string out(text);
    bool simple = true;
    for (char16_t& u : out) {
        if (u < 0x80) {
            if (u >= u'A' && u <= u'Z') u += 0x20;
        } else if (u >= 0x410 && u <= 0x42F) {
            // А to Я lie 0x20 below their small letters, the row from 0x400 lies 0x50 below: Ё is
            // 0x401, becomes 0x451 and is then turned into е.
            u += 0x20;
        } else if (u >= 0x400 && u <= 0x40F) {
            u += 0x50;
        } else if (u < 0x430 || u > 0x45F) {
            // One unit outside these ranges ends the shortcut, and the half-changed copy is
            // replaced by lowercasing the original text in full.
            simple = false;
            break;
        }
        if (u == u'ё') u = u'е';
    }
    if (simple) return out;
    out = lowercased(text);
    std::replace(out.begin(), out.end(), u'ё', u'е');
    return out;
}

std::size_t letterCount(std::u16string_view text) {
    return static_cast<std::size_t>(std::ranges::count_if(characters(text), isLetterCharacter));
}

// A joiner may not come first or follow another one, but may come last, so that "кое-" still
// counts while the word is being typed.
bool isWordFragment(std::u16string_view text, LayoutLanguage language) {
    if (text.empty()) return false;
    bool first = true, afterJoiner = false;
    for (std::u16string_view c : characters(text)) {
        const char32_t scalar = singleScalar(c);
        if (scalar != multiScalar && isLetter(scalar) && inScript(scalar, language)) {
            afterJoiner = false;
        } else if (!first && isJoiner(c) && !afterJoiner) {
            afterJoiner = true;
        } else {
            return false;
        }
        first = false;
    }
    return true;
}

bool isTypedInCapitals(std::u16string_view text) {
    std::u16string_view piece = text;
    while (!piece.empty() && piece.back() == u' ') piece.remove_suffix(1);
    if (const auto space = piece.rfind(u' '); space != std::u16string_view::npos) piece = piece.substr(space + 1);
    std::size_t letters = 0;
    for (std::u16string_view c : characters(piece)) {
        if (!isLetterCharacter(c)) continue;
        // Rejects small letters and also letters without case, which both conversions leave
        // unchanged.
        if (lowercased(c) == c || uppercased(c) != c) return false;
        ++letters;
    }
    // A single capital is not enough: it may just begin a sentence.
    return letters >= 2;
}

// With "hello", typed "Hel" leaves "lo" and typed "HEL" leaves "LO". A fully typed word leaves an
// empty text, not none.
std::optional<std::u16string> remainder(std::u16string_view word, std::u16string_view typed) {
    const auto typedCharacters = characters(typed);
    const auto wordCharacters = characters(word);
    if (typedCharacters.size() > wordCharacters.size()) return std::nullopt;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < typedCharacters.size(); ++i) {
        if (typedCharacters[i] != wordCharacters[i] && fold(typedCharacters[i]) != fold(wordCharacters[i]))
            return std::nullopt;
        // Advances by the word's own character, since the typed one may take a different number of
        // code units.
        offset += wordCharacters[i].size();
    }
    std::u16string rest(word.substr(offset));
    if (isTypedInCapitals(typed)) rest = uppercased(rest);
    return rest;
}

bool endsSentence(std::u16string_view word) {
    const auto chars = characters(word);
    for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
        if (isClosingQuote(*it)) continue;
        return isSentenceEnd(*it);
    }
    return false;
}

}  // namespace SuggestionText

TypedSentence::TypedSentence(std::vector<std::u16string> allWords, std::u16string earlierText)
    : earlier(std::move(earlierText)) {
    // Of 32 words the first 2 go to `earlier` and the last 30 stay.
    if (allWords.size() > maximumWords) {
        const auto cut = allWords.end() - static_cast<std::ptrdiff_t>(maximumWords);
        keepEarlier({allWords.begin(), cut});
        words.assign(cut, allWords.end());
    } else {
        words = std::move(allWords);
    }
}

void TypedSentence::keepEarlier(std::vector<std::u16string> run) {
    if (run.empty()) return;
    std::u16string text;
    auto add = [&text](const std::u16string& piece) {
        if (piece.empty()) return;
        if (!text.empty()) text += u' ';
        text += piece;
    };
    add(earlier);
    for (const auto& word : run) add(word);
    const auto chars = characters(text);
    if (chars.size() > maximumEarlier) {
        // The characters are views into `text`, so the pointer difference is the offset of the
        // first one kept. Cutting there never splits a character, and the views must not be used
        // after the erase.
        const auto& first = chars[chars.size() - maximumEarlier];
        text.erase(0, static_cast<std::size_t>(first.data() - text.data()));
    }
    earlier = std::move(text);
}

// With a, b, c held, the window "b c" changes nothing, "a b" drops c, and "b c d" appends d.
// Anything that fits none of these starts afresh. The unchanged case has to be tested first, as
// repeated words can fit several.
void TypedSentence::update(const std::vector<std::u16string>& window) {
    const std::size_t n = window.size();
    if (n == 0) return;
    if (endsWith(words, words.size(), window)) return;
    if (!words.empty() && endsWith(words, words.size() - 1, window)) {
        words.pop_back();
        return;
    }
    const std::vector<std::u16string> head(window.begin(), window.end() - 1);
    // A one-word window leaves `head` empty, which matches whatever is held, so the word is
    // appended.
    if (endsWith(words, words.size(), head)) {
        words.push_back(window.back());
    } else {
        words = window;
        // The window does not continue the held words, so the older text can no longer be taken as
        // standing before it.
        earlier.clear();
    }
    if (words.size() > maximumWords) {
        const auto cut = words.end() - static_cast<std::ptrdiff_t>(maximumWords);
        // The run is copied into `earlier` before the erase removes it.
        keepEarlier({words.begin(), cut});
        words.erase(words.begin(), cut);
    }
}

std::vector<std::u16string> TypedSentence::sentence() const {
    // `i` is one past the word tested: "Hi. how are" gives "how are". A last word that ends the
    // sentence gives an empty list.
    for (std::size_t i = words.size(); i > 0; --i)
        if (SuggestionText::endsSentence(words[i - 1]))
            return {words.begin() + static_cast<std::ptrdiff_t>(i), words.end()};
    return words;
}

std::optional<std::u16string> TypedSentence::text(const SuggestionContext& context) const {
    std::vector<std::u16string> current = sentence();
    // Previous words that reach back over a sentence end do not match, and the answer is none.
    if (!endsWith(current, current.size(), context.previousWords)) return std::nullopt;
    // An empty fragment is added too, so after a finished word the text ends in a space.
    current.push_back(context.fragment);
    return joined(current.begin(), current.end());
}

std::u16string TypedSentence::languageContext(const SuggestionContext& context, std::size_t droppingLast) const {
    if (endsWith(words, words.size(), context.previousWords)) {
        // Clamped because the sizes are unsigned and the subtraction would wrap around.
        const std::size_t kept = droppingLast >= words.size() ? 0 : words.size() - droppingLast;
        const std::u16string text = joined(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(kept));
        if (earlier.empty()) return text;
        if (isLineBreak(earlier.back())) return earlier + text;
        return earlier + u' ' + text;
    }
    // The held words do not match the context, so its own previous words are all that can be
    // relied on, without `earlier`.
    const auto& previous = context.previousWords;
    const std::size_t kept = droppingLast >= previous.size() ? 0 : previous.size() - droppingLast;
    return joined(previous.begin(), previous.begin() + static_cast<std::ptrdiff_t>(kept));
}

}  // namespace tekstush
