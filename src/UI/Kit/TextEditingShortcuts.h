#pragma once
// The editing keys of the program's own text fields by the character the key gives in the ASCII-capable
// layout, so that they work whichever layout is selected.

#include "Core/HotKeys/Values/HotKey.h"

#include <optional>

class QApplication;
class QWidget;

namespace tekstush {

// Ctrl+A, C (with a selection), X, V, Z and Shift+Z for the program's own text fields, by the character
// the key gives in the ASCII-capable layout; true when a command ran.
namespace TextEditingShortcuts {
bool perform(std::optional<char16_t> character, HotKeyModifiers modifiers, QWidget& field);

// Keeps the text editors' own paste keys and middle click from pasting a clipboard without formats.
void guardPasting(QApplication& application);
}  // namespace TextEditingShortcuts

}  // namespace tekstush
