#pragma once

#include "Core/Clipboard/ClipboardItem.h"
#include "Core/Foundation/Geometry.h"

#include <optional>
#include <string>

namespace tekstush {

// Text recognised in a region of the screen, with the application that was in front.
struct RecognizedScreenText {
    std::u16string text;
    std::optional<ClipboardSource> source;
    Rect region;  // global, top-left origin
};

}  // namespace tekstush
