/*
 * Keeps a stack of pending pairs and decides from it, the opener table and the characters around
 * the caret what a typed character does. The decision in action changes nothing; didType,
 * didDelete and didRetype move the record on, and each change before the caret has to reach one of
 * them or the inside counts drift. These methods only remove pairs, so adding one, and dropping
 * one that was stepped over, is up to the caller.
 */
#include "Core/AutoPairs/AutoPairs.h"

#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Characters.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace tekstush {
namespace {

bool isWhite(const std::u16string& character) {
    return !character.empty() && isWhitespace(codePointAt(character, 0), WhitespaceSet::whitespacesAndNewlines);
}

// Judged by the first code point alone, so a letter followed by combining marks still counts as a
// letter.
bool isLetterOrNumber(const std::u16string& character) {
    if (character.empty()) return false;
    const auto mask = U_GET_GC_MASK(codePointAt(character, 0));
    return (mask & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool isOneOf(const std::u16string& character, const std::u16string& set) {
    return character.size() == 1 && set.find(character[0]) != std::u16string::npos;
}

}  // namespace

const std::u16string& AutoPairs::openingContext() {
    static const std::u16string context = u"([{«„“‘</-—–";
    return context;
}

const std::u16string& AutoPairs::closingContext() {
    static const std::u16string context = u")]}»“”’.,;:!?";
    return context;
}

std::optional<AutoPairAction> AutoPairs::action(const std::u16string& character,
                                                const std::map<char16_t, char16_t>& table,
                                                const std::optional<CaretNeighbors>& neighbors, bool codeFence) const {
    // Tested before anything else, so a quote closes its own pending pair instead of opening
    // another. Only the innermost pair counts: with ( and then [ pending, a typed ) is not stepped
    // over.
    if (!pairs.empty() && character == pairs.back().close) return AutoPairAction::overtype();
    if (neighbors && neighbors->hasSelection) return std::nullopt;
    // This is the third backtick: the two before it are counted, this one not until didType.
    if (codeFence && character == u"`" && backticks == 2) return AutoPairAction::codeFence();
    if (character.size() != 1) return std::nullopt;
    const auto found = table.find(character[0]);
    if (found == table.end()) return std::nullopt;
    const std::u16string close(1, found->second);

    const CaretNeighbor next = neighbors ? neighbors->next : CaretNeighbor::unknown();
    if (next.kind == CaretNeighbor::Kind::character && isLetterOrNumber(next.character)) return std::nullopt;
    if (close == character) {
        CaretNeighbor before = neighbors ? neighbors->previous : CaretNeighbor::unknown();
        // What was read from the text wins; the last typed character stands in only when the
        // reading gave none.
        if (before.kind == CaretNeighbor::Kind::unknown) before = previous;
        // Keeps the apostrophe in don't single, as a letter stands before it. An unknown character
        // before the caret refuses the pair too, while an unknown one after it passes.
        const bool beforePasses = before.kind == CaretNeighbor::Kind::edge ||
                                  (before.kind == CaretNeighbor::Kind::character &&
                                   (isWhite(before.character) || isOneOf(before.character, openingContext())));
        const bool afterPasses = next.kind != CaretNeighbor::Kind::character || isWhite(next.character) ||
                                 isOneOf(next.character, closingContext());
        if (!beforePasses || !afterPasses) return std::nullopt;
    }
    return AutoPairAction::pair(character, close);
}

void AutoPairs::didType(const std::u16string& character) {
    for (Pair& pair : pairs) ++pair.inside;
    previous = CaretNeighbor::of(character);
    backticks = character == u"`" ? backticks + 1 : 0;
}

void AutoPairs::didDelete() {
    for (Pair& pair : pairs) --pair.inside;
    // Deleting the opener itself takes inside from 0 to -1, which ends the pair.
    std::erase_if(pairs, [](const Pair& pair) { return pair.inside < 0; });
    previous = CaretNeighbor::unknown();
    backticks = std::max(backticks - 1, 0);
}

int AutoPairs::didRetype(const std::u16string& deleted, const std::u16string& typed) {
    const auto deletedCharacters = characters(deleted);
    const auto typedCharacters = characters(typed);
    const int deletedCount = int(deletedCharacters.size());
    const int typedCount = int(typedCharacters.size());
    int dropped = 0;
    // A pair whose opener stood in the replaced stretch keeps it only where the new text has the same
    // opener at the same distance from its end (a layout retype of "ghbdtn(" into "привет(").
    while (!pairs.empty() && pairs.back().inside < deletedCount) {
        const Pair& pair = pairs.back();
        // In the example above inside is 0 and the new text has 7 characters, so position is 6,
        // where the ( stands, and the pair stays. A negative position means the new text is too
        // short to hold the opener.
        const int position = typedCount - 1 - pair.inside;
        if (position >= 0 && typedCharacters[std::size_t(position)] == pair.open) break;
        pairs.pop_back();
        ++dropped;
    }
    // Openers inside the stretch stay as far from the caret as they were; those before it moved.
    for (Pair& pair : pairs)
        if (pair.inside >= deletedCount) pair.inside += typedCount - deletedCount;
    previous =
        typedCharacters.empty() ? CaretNeighbor::unknown() : CaretNeighbor::of(std::u16string(typedCharacters.back()));
    backticks = 0;
    for (auto it = typedCharacters.rbegin(); it != typedCharacters.rend() && *it == u"`"; ++it) ++backticks;
    return dropped;
}

}  // namespace tekstush
