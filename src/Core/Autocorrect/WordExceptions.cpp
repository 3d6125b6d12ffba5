/*
 * Reduces a text to the single lower-cased, composed word that an exception list compares, and
 * tells when an undo of one fix on one word comes a second time.
 */
#include "Core/Autocorrect/WordExceptions.h"

#include "Core/Foundation/Text.h"
#include "Core/LayoutSwitch/LayoutCorrector.h"

namespace tekstush {

std::optional<std::u16string> WordExceptions::word(std::u16string_view text) {
    const auto trimmedText = trimmed(text, WhitespaceSet::whitespacesAndNewlines);
    for (std::size_t i = 0; i < trimmedText.size();) {
        std::size_t next = i;
        if (isWhitespace(codePointAt(trimmedText, i, &next), WhitespaceSet::whitespacesAndNewlines))
            return std::nullopt;
        i = next;
    }
    const auto core = LayoutCorrector::core(trimmedText);
    if (core.empty() || graphemeCount(core) > maximumLength) return std::nullopt;
    // Typed words come precomposed; the list is compared unit by unit.
    return nfc(lowercased(core));
}

bool RepeatedUndos::record(std::u16string_view word, WordException exception) {
    const Key key{exception, std::u16string(word)};
    // The first undo stores 1; the second erases the entry and returns true, so a third undo
    // starts counting afresh.
    if (const auto it = counts.find(key); it != counts.end() && it->second >= 1) {
        counts.erase(it);
        return true;
    }
    counts[key] = 1;
    return false;
}

}  // namespace tekstush
