#pragma once
// Qt's key events in the program's own terms: the stored modifier bits and the key codes of the keys the
// windows handle themselves.

#include "Core/HotKeys/Values/HotKey.h"

#include <QKeyEvent>

#include <cstdint>
#include <optional>

namespace tekstush {

// The stored modifier bits of Qt's modifiers.
HotKeyModifiers hotKeyModifiers(Qt::KeyboardModifiers modifiers);
// The same for a key event, where Shift+Tab arrives as Backtab.
HotKeyModifiers hotKeyModifiers(const QKeyEvent& event);

// The modifier a modifier key stands for (Shift, Ctrl, Alt, Super; AltGr as Alt where `altGrIsAlt`), none
// for another key.
Qt::KeyboardModifier modifierOfKey(int key, bool altGrIsAlt);
// The modifiers held once the event is through: on X, Qt gives a modifier key's press without the key's
// own modifier and its release with it.
Qt::KeyboardModifiers heldModifiers(const QKeyEvent& event, bool altGrIsAlt);

// The key code of a key the windows handle (Return, Enter, Tab, Backspace, Escape, Delete, the page and
// arrow keys, the digits 1-9) by what Qt calls it, for an event that carries no key position.
std::optional<std::uint16_t> keyCodeOfQtKey(int key);

}  // namespace tekstush
