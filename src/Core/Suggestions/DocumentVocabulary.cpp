/*
 * Turns the text on both sides of the caret into material for suggestions. The constructor does
 * all the splitting: it sets aside the word the caret touches, keeps the nearest words before it,
 * the text further back and the current sentence's last words, and counts the words on both sides
 * under a folded key. The two queries then only read these results, one listing counted words by
 * prefix, the other telling whether typing began inside an existing word.
 */
#include "Core/Suggestions/DocumentVocabulary.h"

#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Characters.h"
#include "Core/Keyboard/WordFunctions.h"
#include "Core/Suggestions/LearnedVocabulary.h"
#include "Core/Suggestions/SuggestionText.h"

namespace tekstush {
namespace {

struct Token {
    std::size_t begin = 0, end = 0;  // UTF-16 offsets
};

bool isSpace(char32_t c) {
    return isWhitespace(c, WhitespaceSet::whitespacesAndNewlines);
}

// Splits at whitespace only, so punctuation stays with its word: "да, нет" gives {0, 3} and {4,
// 7}.
std::vector<Token> tokens(std::u16string_view text) {
    std::vector<Token> out;
    std::size_t i = 0;
    bool inside = false;
    while (i < text.size()) {
        std::size_t next = 0;
        const char32_t c = codePointAt(text, i, &next);
        if (isSpace(c)) {
            if (inside) out.back().end = i;
            inside = false;
        } else if (!inside) {
            // The end is preset to the text's end, which is right for a last token with no space
            // after it.
            out.push_back({i, text.size()});
            inside = true;
        }
        i = next;
    }
    return out;
}

bool startsWithSpace(std::u16string_view text) {
    return !text.empty() && isSpace(codePointAt(text, 0));
}

bool endsWithSpace(std::u16string_view text) {
    if (text.empty()) return false;
    std::size_t at = text.size() - 1;
    // Steps back from the low half of a surrogate pair, so that the whole character is tested.
    if (at > 0 && (text[at] & 0xFC00) == 0xDC00 && (text[at - 1] & 0xFC00) == 0xD800) --at;
    return isSpace(codePointAt(text, at));
}

}  // namespace

DocumentVocabulary::DocumentVocabulary(std::u16string_view before, std::u16string_view after) {
    std::vector<Token> beforeTokens = tokens(before);
    // Text ending without a space ends in a word still touching the caret: "мы по" sets "по" aside
    // and leaves it out of the counts.
    if (!before.empty() && !endsWithSpace(before) && !beforeTokens.empty()) {
        const Token last = beforeTokens.back();
        wordAtCaret.assign(before.substr(last.begin, last.end - last.begin));
        beforeTokens.pop_back();
    }
    std::vector<Token> afterTokens = tokens(after);
    if (!after.empty() && !startsWithSpace(after) && !afterTokens.empty()) afterTokens.erase(afterTokens.begin());

    const std::size_t first = beforeTokens.size() > maximumWordsBefore ? beforeTokens.size() - maximumWordsBefore : 0;
    for (std::size_t i = first; i < beforeTokens.size(); ++i)
        wordsBefore.emplace_back(before.substr(beforeTokens[i].begin, beforeTokens[i].end - beforeTokens[i].begin));
    if (first > 0) {
        std::u16string_view earlier = before.substr(0, beforeTokens[first].begin);
        const std::size_t length = graphemeCount(earlier);
        if (length > maximumEarlier) {
            // The excess is measured in graphemes but removed in UTF-16 units, so the cut never
            // splits a character.
            const std::size_t dropped = graphemePrefix(earlier, length - maximumEarlier).size();
            earlier.remove_prefix(dropped);
        }
        earlierText.assign(trimmed(earlier, WhitespaceSet::spacesAndTabs));
    }

    std::size_t sentenceStart = 0;
    // The last word that ends a sentence wins: after "Да. Мы идём" the start is 1, and if the
    // final word ends one, precedingWords stays empty.
    for (std::size_t i = 0; i < wordsBefore.size(); ++i)
        if (SuggestionText::endsSentence(wordsBefore[i])) sentenceStart = i + 1;
    const std::size_t kept = wordsBefore.size() - sentenceStart;
    const std::size_t from = sentenceStart + (kept > maximumPreceding ? kept - maximumPreceding : 0);
    precedingWords.assign(wordsBefore.begin() + static_cast<std::ptrdiff_t>(from), wordsBefore.end());

    const auto count = [this](std::u16string_view token) {
        const auto word = LearnedVocabulary::word(token);
        if (!word) return;
        std::u16string key = SuggestionText::fold(word->core);
        counts[key] += 1;
        // The latest spelling replaces earlier ones. The key is moved here, so the count must come
        // first.
        forms[std::move(key)] = word->core;
    };
    for (const Token& t : beforeTokens) count(before.substr(t.begin, t.end - t.begin));
    for (const Token& t : afterTokens) count(after.substr(t.begin, t.end - t.begin));
}

// The prefix must already be folded, as it is compared with folded keys; an empty one matches
// every word.
std::vector<DocumentVocabulary::Word> DocumentVocabulary::words(std::u16string_view prefix) const {
    std::vector<Word> out;
    for (const auto& [key, n] : counts) {
        if (!key.starts_with(prefix)) continue;
        const auto form = forms.find(key);
        out.push_back({key, form != forms.end() ? form->second : key, n});
    }
    return out;
}

// True when the fragment is the tail of the word at the caret and a letter stands before it: "ход"
// in "переход" leaves "пере", so true; in "(ход" it leaves "(", so false.
bool DocumentVocabulary::startsMidWord(std::u16string_view fragment) const {
    if (fragment.empty() || graphemeCount(fragment) >= graphemeCount(wordAtCaret)) return false;
    const std::u16string word = SuggestionText::fold(wordAtCaret);
    const std::u16string tail = SuggestionText::fold(fragment);
    if (!word.ends_with(tail)) return false;
    const std::u16string_view head = std::u16string_view(word).substr(0, word.size() - tail.size());
    const auto chars = characters(head);
    return !chars.empty() && isLetterCharacter(chars.back());
}

}  // namespace tekstush
