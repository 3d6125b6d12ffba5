#pragma once
// Accessibility reads other areas share: the focused element of a process and the caret rectangle
// with its plausibility rules. Stateless; callable from any thread.

#include "Core/Foundation/Geometry.h"
#include "Platform/Accessibility.h"

#include <cstdint>
#include <optional>

namespace tekstush::AX {

// Whether a rectangle an application reports for a caret can be one: applications answer zero-size
// rectangles at the origin, or huge ones, when they have none.
bool isPlausibleCaret(const Rect& rect);

// The caret (or selection) rectangle from the selected range, refined from its neighbouring
// characters when the application reports none or an odd one for an empty range.
std::optional<Rect> rangeCaretBounds(Accessibility& ax, const AXElement& element);
std::optional<Rect> caretBounds(Accessibility& ax, const AXElement& element);

// The focused element of a process: its application's focused element, else the system's.
std::optional<AXElement> focusedElement(Accessibility& ax, std::int32_t pid,
                                        double timeout = Accessibility::defaultTimeout);

}  // namespace tekstush::AX
