#pragma once
// The characters just before and after the caret of the focused text, as far as they can be read.

#include <cstdint>
#include <optional>
#include <string>

namespace tekstush {

class Accessibility;

struct CaretNeighbor {
    enum class Kind { character, unknown, edge };  // edge: the caret is at the start or the end of the text
    Kind kind = Kind::unknown;
    std::u16string character;  // for `character` only

    static CaretNeighbor of(std::u16string character) { return {Kind::character, std::move(character)}; }
    static CaretNeighbor unknown() { return {}; }
    static CaretNeighbor edge() { return {Kind::edge, {}}; }
    bool operator==(const CaretNeighbor&) const = default;
};

struct CaretNeighbors {
    CaretNeighbor previous;
    CaretNeighbor next;
    bool hasSelection = false;

    bool operator==(const CaretNeighbors&) const = default;

    // Reads the focused element of another process; none when there is none, when it belongs to
    // `ownPID`, or when its caret cannot be read. Every call is bounded by `timeout` seconds. Any thread.
    static std::optional<CaretNeighbors> read(Accessibility& accessibility, std::int32_t ownPID, double timeout = 0.05);
};

}  // namespace tekstush
