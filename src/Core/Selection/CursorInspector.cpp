#include "Core/Selection/CursorInspector.h"

#include <array>

namespace tekstush::CursorInspector {

bool isIBeamName(std::string_view name) {
    // The X core font name, the freedesktop names, and the underscore spelling some themes use.
    static constexpr std::array<std::string_view, 5> names{"xterm", "text", "ibeam", "vertical-text", "vertical_text"};
    for (auto known : names)
        if (name == known) return true;
    return false;
}

bool isIBeam(CursorSource& cursor) {
    const auto name = cursor.currentCursorName();
    return name && isIBeamName(*name);
}

}  // namespace tekstush::CursorInspector
