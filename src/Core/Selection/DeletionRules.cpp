/*
 * Judges field readings by arithmetic alone, without reading the field itself.
 * PendingFieldWatch::decide turns a matching reading into a DeletionWatch baseline, and
 * DeletionWatch::edit compares later readings with that baseline.
 */
#include "Core/Selection/DeletionRules.h"

#include "Core/Foundation/Text.h"

namespace tekstush {

DeletionWatch::Edit DeletionWatch::edit(std::int64_t location, std::int64_t length, std::int64_t count) const {
    if (count == characterCount && location == rangeLocation && length == rangeLength) return Edit::unchanged;
    // A selection is still there, or another one was made.
    if (length != 0) return Edit::otherEdit;
    // With 20 characters and a selection of 4 at 5, a plain deletion leaves 16 and the caret at 5.
    // Losing a neighbour too leaves 15, with the caret at 5 or 4.
    const auto removed = characterCount - count;
    if (removed == rangeLength && location == rangeLocation) return Edit::deleted;
    // The selection went with one neighbour, the character after it or the one before it.
    if (removed == rangeLength + 1 && (location == rangeLocation || location == rangeLocation - 1))
        return Edit::deleted;
    return Edit::otherEdit;
}

PendingFieldWatch::Decision PendingFieldWatch::decide(const std::optional<FieldSnapshot>& field,
                                                      bool deleteKeyPressed) const {
    using Kind = Decision::Kind;
    if (!field) return {Kind::keepWaiting};
    if (!field->isEditable || !field->selectedLocation || !field->selectedLength) return {Kind::giveUp};
    // No baseline count exists yet, so after the delete key an empty selection alone decides.
    if (deleteKeyPressed) return {*field->selectedLength == 0 ? Kind::deleted : Kind::giveUp};
    // Requiring a length of at least 1 keeps the new watch's rangeLength above 0.
    if (field->selectedText && *field->selectedLength >= 1 && field->characterCount &&
        trimmed(*field->selectedText) == trimmed(text))
        return {Kind::observe, DeletionWatch{generation, pid, *field->selectedLocation, *field->selectedLength,
                                             *field->characterCount}};
    return {Kind::giveUp};
}

}  // namespace tekstush
