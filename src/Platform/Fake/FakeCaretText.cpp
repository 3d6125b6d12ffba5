/*
 * Answers questions about the text around a caret from one Field per process. focusedField()
 * writes the process ID into the element's path, and field() parses it back to find the entry, so
 * the other readers need an element with a numeric path. They work on a copy of the Field, outside
 * the lock.
 */
#include "Platform/Fake/FakeCaretText.h"

#include <algorithm>

namespace tekstush {

void FakeCaretText::set(std::int32_t pid, std::optional<Field> field) {
    std::lock_guard lock(mutex_);
    if (field)
        fields_[pid] = std::move(*field);
    else
        fields_.erase(pid);
}

void FakeCaretText::change(std::int32_t pid, const std::function<void(Field&)>& change) {
    std::lock_guard lock(mutex_);
    if (auto f = fields_.find(pid); f != fields_.end()) change(f->second);
}

int FakeCaretText::reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
}

Rect FakeCaretText::box(const Field& field, std::size_t offset) {
    const auto column = offset % field.columns, line = offset / field.columns;
    return {field.origin.x + double(column) * field.advance, field.origin.y + double(line) * field.lineHeight,
            field.advance, field.lineHeight};
}

std::optional<FakeCaretText::Field> FakeCaretText::field(const AXElement& element) {
    std::lock_guard lock(mutex_);
    // Counted before the lookup, so reads of a missing or unreadable field count too.
    ++reads_;
    auto f = fields_.find(std::stoi(element.path));
    if (f == fields_.end() || !f->second.readable) return std::nullopt;
    return f->second;
}

std::optional<AXElement> FakeCaretText::focusedField(std::int32_t pid, double timeout) {
    std::lock_guard lock(mutex_);
    ++reads_;
    auto f = fields_.find(pid);
    if (f == fields_.end() || !f->second.readable) return std::nullopt;
    return AXElement{"fake", std::to_string(pid), timeout};
}

std::optional<bool> FakeCaretText::caretHasSelection(const AXElement& element) {
    auto f = field(element);
    return f ? std::optional(f->selectionLength > 0) : std::nullopt;
}

std::optional<Rect> FakeCaretText::boundsNearCaret(const AXElement& element, std::int64_t from, std::int64_t to) {
    auto f = field(element);
    if (!f || !f->hasGeometry || from >= to) return std::nullopt;
    // Both ends are relative to the caret: with the caret at 10, -3 to 2 covers offsets 7 to 12,
    // which is five characters and a width of 40 at the default advance.
    const auto start = std::int64_t(f->caret) + from, end = std::int64_t(f->caret) + to;
    if (start < 0 || end > std::int64_t(f->text.size())) return std::nullopt;
    Rect r = box(*f, std::size_t(start));
    r.width = f->advance * double(end - start);
    return r;
}

std::optional<TextAroundCaret> FakeCaretText::textAroundCaret(const AXElement& element, std::int64_t before,
                                                              std::int64_t after) {
    auto f = field(element);
    if (!f) return std::nullopt;
    // Clamped at the start of the text: with the caret at 3 and 10 asked for, the three characters
    // there are returned. substr shortens the other side by itself, but throws if the caret lies
    // past the end of the text.
    const auto from = std::size_t(std::max<std::int64_t>(0, std::int64_t(f->caret) - before));
    return TextAroundCaret{f->text.substr(from, f->caret - from), f->text.substr(f->caret, std::size_t(after))};
}

}  // namespace tekstush
