#pragma once
// Virtual key codes (the program's own key codes) and X keycodes (evdev codes + 8), by key position.

#include <cstdint>
#include <optional>

namespace tekstush::KeyCodeTable {

std::optional<std::uint8_t> xKeycode(std::uint16_t virtualKeyCode);
std::optional<std::uint16_t> virtualKeyCode(std::uint8_t xKeycode);
// The key a spare keycode mapped to one of these symbols stands for: Space, Backspace, Return, Tab.
std::optional<std::uint16_t> virtualKeyCodeOfSymbol(std::uint32_t keysym);

}  // namespace tekstush::KeyCodeTable
