/*
 * Gives both sides of a replacement as plain text, joining their strokes' characters in order.
 */
#include "Core/Keyboard/StrokeReplacement.h"

#include "Core/Keyboard/KeyboardLayoutMap.h"

namespace tekstush {

std::u16string StrokeReplacement::originalText() const {
    return strokesText(original);
}
std::u16string StrokeReplacement::replacementText() const {
    return strokesText(replacement);
}

}  // namespace tekstush
