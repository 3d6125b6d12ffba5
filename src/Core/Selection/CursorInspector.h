#pragma once
// Whether the pointer shows the text I-beam: the sign that a copy keystroke would reach text.

#include "Platform/Cursor.h"

#include <string_view>

namespace tekstush::CursorInspector {

// The theme names of the horizontal and vertical text cursors.
bool isIBeamName(std::string_view name);
// Main thread.
bool isIBeam(CursorSource& cursor);

}  // namespace tekstush::CursorInspector
