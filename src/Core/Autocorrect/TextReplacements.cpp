/*
 * Finds the text replacement whose trigger was typed and gives it out in one of two ways, as
 * isSnippet() decides. replacement() serves the plain ones, recased to the typed word; snippet()
 * serves those with a line break or a template, along with how much typed text to delete. Both
 * look their entry up through matchingReplacement(), so one entry is never served both ways.
 */
#include "Core/Autocorrect/TextReplacements.h"

#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Characters.h"
#include "Core/Keyboard/WordFunctions.h"
#include "Core/Text/SnippetTemplate.h"

namespace tekstush::WordCorrector {

bool isSnippet(const TextReplacement& replacement) {
    return replacement.holdsLineBreak() || SnippetTemplate::parse(replacement.replacement).has_value();
}

std::optional<TextReplacement> matchingReplacement(std::u16string_view word, const AutocorrectRules& rules) {
    const std::u16string key = lowercased(word);
    if (key.empty()) return std::nullopt;
    for (const TextReplacement& entry : rules.replacements) {
        const std::u16string trigger = lowercased(trimmed(entry.trigger));
        // An entry with an empty replacement does not end the search, so a later one with the same
        // trigger can still match; otherwise the first wins.
        if (trigger.empty() || trigger != key || entry.normalizedReplacement().empty()) continue;
        return entry;
    }
    return std::nullopt;
}

std::optional<std::u16string> replacement(std::u16string_view word, const AutocorrectRules& rules) {
    const auto match = matchingReplacement(word, rules);
    if (!match || isSnippet(*match)) return std::nullopt;
    return applyingCase(word, match->normalizedReplacement());
}

std::optional<SnippetExpansion> snippet(const std::vector<TypedKey>& word, bool followedBySpace,
                                        const KeyboardLayoutMap& layout, const AutocorrectRules& rules) {
    if (word.empty() || word.size() > maximumSnippetKeys) return std::nullopt;
    const auto text = layout.text(word);
    if (!text) return std::nullopt;
    // Three typed characters and the space after them make 4 to delete.
    SnippetExpansion expansion{.typed = *text,
                               .deleteCount = characters(*text).size() + (followedBySpace ? 1 : 0),
                               .followedBySpace = followedBySpace};
    if (const auto whole = matchingReplacement(*text, rules)) {
        // A plain replacement for the whole text ends the search, so its core is not tried for a
        // snippet.
        if (!isSnippet(*whole)) return std::nullopt;
        expansion.replacement = whole->replacement;
        return expansion;
    }
    auto parts = split(*text);
    if (parts.core.empty()) return std::nullopt;
    const auto core = matchingReplacement(parts.core, rules);
    if (!core || !isSnippet(*core)) return std::nullopt;
    expansion.prefix = std::move(parts.prefix);
    expansion.suffix = std::move(parts.suffix);
    expansion.replacement = core->replacement;
    return expansion;
}

}  // namespace tekstush::WordCorrector
