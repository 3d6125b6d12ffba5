#pragma once
// The text field being typed in, read around its caret. Offsets count UTF-16 units from the caret
// (negative: before it), so no read has to fetch the text from its start: a long document costs what
// is asked of it and no more. Each call on the application is bounded by the time-out given for the
// field; any failure gives none. Safe from any thread.

#include "Core/Foundation/Geometry.h"
#include "Platform/Accessibility.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tekstush {

struct TextAroundCaret {
    std::u16string before;
    std::u16string after;
    bool operator==(const TextAroundCaret&) const = default;
};

class CaretText {
public:
    virtual ~CaretText() = default;

    // The focused element of the process, else the focused element of whichever application has the
    // focus; both asked with this time-out, which the element keeps.
    virtual std::optional<AXElement> focusedField(std::int32_t pid, double timeout) = 0;
    // Whether text is selected; none when neither selection nor caret can be read.
    virtual std::optional<bool> caretHasSelection(const AXElement& field) = 0;
    // The box of the characters between two offsets from the caret; none outside the text. An empty
    // span gives the toolkit's own caret box where it has one.
    virtual std::optional<Rect> boundsNearCaret(const AXElement& field, std::int64_t from, std::int64_t to) = 0;
    // At most `before` units before the caret and `after` units after it, never splitting a character;
    // none when the text before the caret cannot be read (an unreadable after-text is empty).
    virtual std::optional<TextAroundCaret> textAroundCaret(const AXElement& field, std::int64_t before,
                                                           std::int64_t after) = 0;
};

}  // namespace tekstush
