/*
 * Puts ё back into a whole text: words sure to have it are changed at once, while words valid both
 * ways are changed only if a scorer agrees. prepare() does the first part and lists the homographs
 * by their place in its output, restorer() hands them to the scorer, and apply() replaces those
 * whose ё spelling scores well enough. sequenceScorer() builds such a scorer from a function that
 * scores whole texts.
 */
#include "Core/Autocorrect/YoRestoration.h"

#include "Core/Autocorrect/WordCorrector.h"
#include "Core/Autocorrect/YoDictionary.h"
#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Characters.h"

namespace tekstush::YoRestoration {

namespace {

constexpr std::size_t leftContextCharacters = 200;
constexpr int rightContextWords = 3;

char32_t firstScalar(std::u16string_view character) {
    return codePointAt(character, 0);
}

bool isWhiteSpace(std::u16string_view character) {
    return isWhitespace(firstScalar(character), WhitespaceSet::unicodeWhiteSpace);
}

// Line and paragraph breaks count like a full stop, so the right context does not run on into the
// next line.
bool endsSentence(std::u16string_view character) {
    const char32_t c = firstScalar(character);
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029 || c == U'.' || c == U'!' || c == U'?' ||
           c == U'…';
}

}  // namespace

Prepared prepare(std::u16string_view text, const Lookup& safe, const Lookup& homograph) {
    // The conditional yields a temporary, which the reference keeps alive until the function
    // returns. An empty lookup falls back to the shared dictionary.
    const Lookup& safeLookup =
        safe ? safe : Lookup([](std::u16string_view w) { return YoDictionary::bundled().yoForm(w); });
    const Lookup& homographLookup =
        homograph ? homograph : Lookup([](std::u16string_view w) { return YoDictionary::homographs().yoForm(w); });

    Prepared result;
    result.text.reserve(text.size());
    const std::vector<std::u16string_view> all = characters(text);
    std::size_t i = 0;
    while (i < all.size()) {
        if (!isLetterCharacter(all[i])) {
            result.text += all[i++];
            continue;
        }
        const std::size_t begin = i;
        while (i < all.size()) {
            if (isLetterCharacter(all[i])) {
                // A hyphen joins only when a letter follows, so "что-то" is one word, while the
                // hyphen in "что- " stays outside it.
                ++i;
            } else if (all[i] == u"-" && i + 1 < all.size() && isLetterCharacter(all[i + 1])) {
                i += 2;
            } else {
                break;
            }
        }
        const std::size_t start = static_cast<std::size_t>(all[begin].data() - text.data());
        const std::size_t end = static_cast<std::size_t>(all[i - 1].data() + all[i - 1].size() - text.data());
        const std::u16string_view word = text.substr(start, end - start);
        if (WordCorrector::language(word) == LayoutLanguage::russian) {
            if (auto form = safeLookup(word)) {
                result.text += *form;
                continue;
            }
            if (auto form = homographLookup(word)) {
                // The location is the output's length before the word is appended, not the place
                // in the input, since words already replaced may have changed the length.
                result.homographs.push_back(
                    {result.text.size(), word.size(), std::u16string(word), std::move(*form), {}, {}});
            }
        }
        result.text += word;
    }
    // The contexts wait until the text is complete, so that they show the restored words on both
    // sides.
    for (Homograph& h : result.homographs) {
        h.left = leftContext(result.text, h.location);
        h.right = rightContext(result.text, h.location + h.length);
    }
    return result;
}

// Takes the last 200 characters, starting after the first white space among them so as not to
// begin inside a word. Of 250 characters the window starts at index 50; without white space it is
// used whole.
std::u16string leftContext(std::u16string_view text, std::size_t before) {
    const std::u16string_view head = text.substr(0, before);
    const std::vector<std::u16string_view> all = characters(head);
    if (all.size() <= leftContextCharacters) return std::u16string(head);
    const std::size_t first = all.size() - leftContextCharacters;
    for (std::size_t i = first; i < all.size(); ++i) {
        if (isWhiteSpace(all[i]))
            return std::u16string(head.substr(static_cast<std::size_t>(all[i].data() + all[i].size() - head.data())));
    }
    return std::u16string(head.substr(static_cast<std::size_t>(all[first].data() - head.data())));
}

// Stops after a sentence end, which is included, or before the space that follows the third word:
// " дом стоит у реки" gives " дом стоит у". A run of spaces counts once.
std::u16string rightContext(std::u16string_view text, std::size_t after) {
    const std::u16string_view tail = text.substr(after);
    int spacesAfterWords = 0;
    bool previousIsWhite = true;  // a space right after the word itself does not end a word of the context
    for (std::u16string_view character : characters(tail)) {
        const std::size_t offset = static_cast<std::size_t>(character.data() - tail.data());
        if (endsSentence(character)) return std::u16string(tail.substr(0, offset + character.size()));
        const bool white = isWhiteSpace(character);
        if (white && !previousIsWhite && ++spacesAfterWords == rightContextWords)
            return std::u16string(tail.substr(0, offset));
        previousIsWhite = white;
    }
    return std::u16string(tail);
}

std::u16string apply(const Scores& scores, std::u16string text, const std::vector<Homograph>& homographs) {
    // Going from last to first keeps the earlier locations valid when a replacement changes the
    // length.
    for (std::size_t i = std::min(scores.size(), homographs.size()); i-- > 0;) {
        const auto& pair = scores[i];
        // The ё spelling may score up to 1.0 lower and still win: -10.0 against -10.8 replaces the
        // word, -10.0 against -11.5 does not. The negated comparison also rejects NaN.
        if (!pair || pair->size() != 2 || !((*pair)[1] - (*pair)[0] >= -1.0)) continue;
        const Homograph& h = homographs[i];
        if (h.location + h.length > text.size()) continue;
        text.replace(h.location, h.length, h.yo);
    }
    return text;
}

std::function<std::u16string(const std::u16string&)> restorer(Scorer scorer) {
    return [scorer = std::move(scorer)](const std::u16string& text) {
        Prepared prepared = prepare(text);
        // Without a scorer the homographs stay as typed, but the sure words are still restored.
        if (!scorer || prepared.homographs.empty()) return std::move(prepared.text);
        return apply(scorer(prepared.homographs), std::move(prepared.text), prepared.homographs);
    };
}

Scorer sequenceScorer(SequenceScores sequenceScores) {
    return [sequenceScores = std::move(sequenceScores)](const std::vector<Homograph>& homographs) -> Scores {
        if (!sequenceScores || homographs.empty()) return {};
        std::vector<std::u16string> texts;
        texts.reserve(homographs.size() * 2);
        for (const Homograph& h : homographs) {
            // Homograph k fills places 2k (plain) and 2k + 1 (with ё); the answers are read back
            // by the same rule.
            texts.push_back(h.left + h.plain + h.right);
            texts.push_back(h.left + h.yo + h.right);
        }
        const auto answers = sequenceScores(texts);
        // Empty scores make apply() leave every homograph as typed.
        if (!answers) return {};
        const auto sum = [](const std::vector<double>& tokens) {
            double total = 0;
            for (double score : tokens) total += score;
            return total;
        };
        // Rounded up: three answers give two scores, and the second, lacking its pair, stays empty
        // and is passed over by apply().
        Scores scores((answers->size() + 1) / 2);
        for (std::size_t k = 0; k < scores.size(); ++k) {
            if (2 * k + 1 >= answers->size()) continue;
            const auto &plain = (*answers)[2 * k], &yo = (*answers)[2 * k + 1];
            if (plain && yo) scores[k] = std::vector<double>{sum(*plain), sum(*yo)};
        }
        return scores;
    };
}

}  // namespace tekstush::YoRestoration
