#pragma once
// How a typed word finds the user's text replacement: a plain one is retyped by the word corrector,
// a snippet (line breaks or a template) is pasted by the typing pipeline in place of the word.

#include "Core/Autocorrect/AutocorrectRules.h"
#include "Core/Keyboard/KeyboardLayoutMap.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

// What the typing pipeline needs to paste a snippet over a typed abbreviation.
struct SnippetExpansion {
    std::u16string typed;         // the whole word in the current layout, prefix and suffix included
    std::size_t deleteCount = 0;  // characters of `typed`, plus one for the ending space
    std::u16string prefix;        // non-letters before the abbreviation when only the core matched
    std::u16string suffix;        // non-letters after it
    std::u16string replacement;   // raw: line breaks and template tokens kept
    bool followedBySpace = false;

    bool operator==(const SnippetExpansion&) const = default;
};

namespace WordCorrector {

// Words of more keys are never abbreviations.
inline constexpr std::size_t maximumSnippetKeys = 40;

// Holds a line break or parses as a snippet template: pasted, not retyped.
bool isSnippet(const TextReplacement& replacement);

// The first replacement whose trimmed, lower-cased trigger equals the lower-cased word; entries whose
// trigger or line-break-free replacement is empty never match.
std::optional<TextReplacement> matchingReplacement(std::u16string_view word, const AutocorrectRules& rules);

// The match's text without line breaks, in the typed word's letter case; nothing for a snippet.
std::optional<std::u16string> replacement(std::u16string_view word, const AutocorrectRules& rules);

// The snippet a finished word stands for, matched as a whole first, else by its letter core.
std::optional<SnippetExpansion> snippet(const std::vector<TypedKey>& word, bool followedBySpace,
                                        const KeyboardLayoutMap& layout, const AutocorrectRules& rules);

}  // namespace WordCorrector
}  // namespace tekstush
