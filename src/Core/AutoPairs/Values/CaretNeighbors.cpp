/*
 * Asks the accessibility interface for the characters on either side of the caret in the focused
 * text. The selection comes first, then the length of the text, and then at most two UTF-16 units
 * around the caret. An answer that is absent or has the wrong size mostly ends the reading with
 * none, so a caller gets either neighbours that fit together or nothing.
 */
#include "Core/AutoPairs/Values/CaretNeighbors.h"

#include "Platform/Accessibility.h"

#include <algorithm>

namespace tekstush {
namespace {

// A lone half of a surrogate pair stands for a character it cannot show.
CaretNeighbor fromUnit(char16_t unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) return CaretNeighbor::of(u"\uFFFD");
    return CaretNeighbor::of(std::u16string(1, unit));
}

}  // namespace

std::optional<CaretNeighbors> CaretNeighbors::read(Accessibility& accessibility, std::int32_t ownPID, double timeout) {
    const auto focused = accessibility.systemFocusedElement(timeout);
    if (!focused) return std::nullopt;
    const auto pid = accessibility.focusedApplicationPID(timeout);
    if (!pid || *pid == ownPID) return std::nullopt;
    const AXElement element = focused->withTimeout(timeout);
    const auto range = accessibility.selectedRange(element);
    if (!range || range->location < 0) return std::nullopt;
    if (range->length > 0) return CaretNeighbors{CaretNeighbor::unknown(), CaretNeighbor::unknown(), true};

    const std::int64_t caret = range->location;
    const auto count = accessibility.characterCount(element);
    if (count && caret == 0 && *count == 0) return CaretNeighbors{CaretNeighbor::edge(), CaretNeighbor::edge(), false};
    if (count && caret >= *count) {
        const auto text = accessibility.string({caret - 1, 1}, element);
        if (!text || text->size() != 1) return std::nullopt;
        return CaretNeighbors{fromUnit((*text)[0]), CaretNeighbor::edge(), false};
    }
    // At caret 5 this asks for units 4 and 5; at caret 0 it asks for unit 0 alone, and the side
    // before becomes an edge.
    const std::int64_t start = std::max<std::int64_t>(caret - 1, 0);
    const std::int64_t length = caret - start + 1;
    if (const auto text = accessibility.string({start, length}, element)) {
        if (std::int64_t(text->size()) != length) return std::nullopt;
        return CaretNeighbors{caret > 0 ? fromUnit(text->front()) : CaretNeighbor::edge(), fromUnit(text->back()),
                              false};
    }
    // Some texts answer only for what lies before the caret.
    if (count || caret == 0) return std::nullopt;
    const auto before = accessibility.string({caret - 1, 1}, element);
    if (!before || before->size() != 1) return std::nullopt;
    return CaretNeighbors{fromUnit((*before)[0]), CaretNeighbor::unknown(), false};
}

}  // namespace tekstush
