#pragma once
// Whether a finished word was typed in the wrong keyboard layout, and the keys that fix it.

#include "Core/Keyboard/KeyboardLayoutMap.h"
#include "Core/Keyboard/StrokeReplacement.h"
#include "Core/LayoutSwitch/LayoutTrigramModel.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tekstush {

// The strokes as typed, in the typed layout, replaced by the same keys in the target layout.
struct LayoutConversion : StrokeReplacement {
    std::string sourceID;
    std::string targetSourceID;

    bool operator==(const LayoutConversion&) const = default;
};

// Frequent words, lower-cased with ё as е. Only 3- and 4-letter words are looked up.
class FrequentWords {
public:
    FrequentWords() = default;
    // One word a line; blank lines and lines starting with "#" are skipped.
    static FrequentWords parse(std::u16string_view text);
    static const FrequentWords& none();
    // The shipped list, read on first use from any thread; empty when missing or unreadable.
    static const FrequentWords& bundled();
    static FrequentWords loadFile(const std::filesystem::path& path);

    bool contains(std::u16string_view word) const;  // `word` already folded
    bool empty() const { return ends_.empty(); }
    std::size_t size() const { return ends_.size(); }

private:
    // The words end to end, found through an open-addressed table of their numbers + 1: held for the whole run,
    // a set of strings cost a node and often a buffer a word, over twice the words themselves.
    std::u16string text_;
    std::vector<std::uint32_t> ends_;
    std::vector<std::uint32_t> slots_;
};

// The spelling check: whether the word is known in the language.
using SpellingCheck = std::function<bool(const std::u16string& word, LayoutLanguage language)>;
// Scores of continuations after the context with the last `k` words dropped; none when the
// language model cannot answer.
using ContinuationScores = std::function<std::optional<std::unordered_map<std::u16string, double>>(
    int k, const std::vector<std::u16string>& continuations)>;

namespace LayoutCorrector {

using tekstush::spaceStroke;

const std::unordered_set<std::u16string>& shortWords(LayoutLanguage language);

// From the first letter to the last, inclusive; empty without a letter.
std::u16string core(std::u16string_view text);
// Letters of the language, single scalars, with lone joiners (- ' ’) between them.
bool consistsOfWordCharacters(std::u16string_view text, LayoutLanguage language);
// Word characters in lower case, in capitals (two letters or more) or capitalised.
bool isWordShaped(std::u16string_view text, LayoutLanguage language);

// The same keys in another layout, without any decision; none when nothing would change.
std::optional<LayoutConversion> conversion(const std::vector<TypedKey>& keys, bool followedBySpace,
                                           const KeyboardLayoutMap& from, const KeyboardLayoutMap& to);

// The decision for one finished word, reaching back over a short word typed just before it.
std::optional<LayoutConversion> correction(const std::vector<TypedKey>& word, const std::vector<TypedKey>* previous,
                                           bool followedBySpace, const KeyboardLayoutMap& typedIn,
                                           const KeyboardLayoutMap& target,
                                           const std::unordered_set<std::u16string>& ignoredWords,
                                           const SpellingCheck& isWord, const LayoutTrigramModels& models,
                                           const FrequentWords& frequentWords);

// Grows a conversion into Russian over earlier words (oldest first) while the language model
// prefers the converted phrase by `margin`.
LayoutConversion extending(LayoutConversion conversion, const std::vector<std::vector<TypedKey>>& previousWords,
                           const KeyboardLayoutMap& typedIn, const KeyboardLayoutMap& target,
                           const std::unordered_set<std::u16string>& ignoredWords, double margin,
                           const ContinuationScores& score);

struct SelectionConversion {
    std::u16string text;
    KeyboardLayoutMap target;
};
// Converts a selected text from the language most of its letters belong to into the other one.
std::optional<SelectionConversion> convertSelection(std::u16string_view text,
                                                    const std::vector<KeyboardLayoutMap>& layouts);

}  // namespace LayoutCorrector

}  // namespace tekstush
