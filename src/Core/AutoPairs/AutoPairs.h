#pragma once
// The record of pending auto pairs that follows every keystroke, and the decision for a typed
// character: pair it, step over a closer, or open a code fence.

#include "Core/AutoPairs/Values/CaretNeighbors.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tekstush {

struct AutoPairAction {
    enum class Kind { pair, overtype, codeFence };
    Kind kind = Kind::pair;
    std::u16string open, close;  // for `pair`

    static AutoPairAction pair(std::u16string open, std::u16string close) {
        return {Kind::pair, std::move(open), std::move(close)};
    }
    static AutoPairAction overtype() { return {Kind::overtype, {}, {}}; }
    static AutoPairAction codeFence() { return {Kind::codeFence, {}, {}}; }
    bool operator==(const AutoPairAction&) const = default;
};

struct AutoPairs {
    struct Pair {
        std::u16string open, close;
        int inside = 0;  // characters typed after the opener that still stand before the caret
        bool operator==(const Pair&) const = default;
    };

    std::vector<Pair> pairs;  // outermost first
    CaretNeighbor previous;   // the character typed last, as far as the pipeline knows
    int backticks = 0;        // backticks typed in a row just before the caret

    bool operator==(const AutoPairs&) const = default;

    // The characters before the caret after which a symmetric pair may open.
    static const std::u16string& openingContext();
    // The characters after the caret before which a symmetric pair may open.
    static const std::u16string& closingContext();

    // None: the character is typed as it is. `table` maps openers to closers of the chosen groups.
    std::optional<AutoPairAction> action(const std::u16string& character, const std::map<char16_t, char16_t>& table,
                                         const std::optional<CaretNeighbors>& neighbors, bool codeFence) const;
    void didType(const std::u16string& character);
    void didDelete();
    // The text before the caret that was deleted was replaced by `typed`. Returns how many pending
    // pairs lost their opener; the caller forward-deletes that many closers in the same retype.
    int didRetype(const std::u16string& deleted, const std::u16string& typed);
};

}  // namespace tekstush
