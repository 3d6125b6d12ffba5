#pragma once
// Whether a field's new state means the selection just read was deleted, rather than typed over,
// moved or extended: the rules of the deletion watch.

#include <cstdint>
#include <optional>
#include <string>

namespace tekstush {

struct DeletionWatch {
    enum class Edit { unchanged, deleted, otherEdit };

    std::uint64_t generation = 0;
    std::int32_t pid = 0;
    std::int64_t rangeLocation = 0;
    std::int64_t rangeLength = 0;  // above 0
    std::int64_t characterCount = 0;

    // The field now has the selection (location, length) and `characterCount` characters.
    Edit edit(std::int64_t selectedLocation, std::int64_t selectedLength, std::int64_t characterCount) const;

    bool operator==(const DeletionWatch&) const = default;
};

// One reading of the focused field.
struct FieldSnapshot {
    bool isEditable = false;
    std::optional<std::u16string> selectedText;
    std::optional<std::int64_t> selectedLocation;
    std::optional<std::int64_t> selectedLength;
    std::optional<std::int64_t> characterCount;
    bool operator==(const FieldSnapshot&) const = default;
};

// A selection read without accessibility: waits for its field to appear there.
struct PendingFieldWatch {
    struct Decision {
        enum class Kind { keepWaiting, deleted, giveUp, observe };
        Kind kind = Kind::keepWaiting;
        std::optional<DeletionWatch> watch;  // observe only
        bool operator==(const Decision&) const = default;
    };

    std::uint64_t generation = 0;
    std::int32_t pid = 0;
    std::u16string text;  // as the copy read it

    Decision decide(const std::optional<FieldSnapshot>& field, bool deleteKeyPressed) const;

    bool operator==(const PendingFieldWatch&) const = default;
};

}  // namespace tekstush
