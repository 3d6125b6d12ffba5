#pragma once

#include "Platform/CaretText.h"

#include <functional>
#include <map>
#include <mutex>

namespace tekstush {

// One scripted field per process: its text, caret and selection, and characters laid out on a grid
// (`columns` to a line, `advance` wide, `lineHeight` high, from `origin`). A field set to unreadable
// answers none to everything; reads are counted.
class FakeCaretText final : public CaretText {
public:
    struct Field {
        std::u16string text;
        std::size_t caret = 0;
        std::size_t selectionLength = 0;
        bool readable = true;
        bool hasGeometry = true;
        Point origin{100, 200};
        double advance = 8, lineHeight = 16;
        std::size_t columns = 80;
    };

    void set(std::int32_t pid, std::optional<Field> field);
    void change(std::int32_t pid, const std::function<void(Field&)>& change);
    int reads() const;
    // Where the character at this offset of the field's text is drawn.
    static Rect box(const Field& field, std::size_t offset);

    std::optional<AXElement> focusedField(std::int32_t pid, double timeout) override;
    std::optional<bool> caretHasSelection(const AXElement& field) override;
    std::optional<Rect> boundsNearCaret(const AXElement& field, std::int64_t from, std::int64_t to) override;
    std::optional<TextAroundCaret> textAroundCaret(const AXElement& field, std::int64_t before,
                                                   std::int64_t after) override;

private:
    std::optional<Field> field(const AXElement& element);

    mutable std::mutex mutex_;
    std::map<std::int32_t, Field> fields_;
    int reads_ = 0;
};

}  // namespace tekstush
