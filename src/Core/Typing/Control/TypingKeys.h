/*
 * Names the key codes and modifier flags that typing decisions turn on, with small stateless tests
 * that give callers one answer on what breaks a line.
 */
#pragma once
// The keys the typing handlers tell apart, by the virtual key codes the typing tap hands over.

#include "Core/Keyboard/KeyStroke.h"
#include "Platform/KeyPoster.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tekstush::typing_keys {

inline constexpr std::uint16_t returnKey = 36, tabKey = 48, spaceKey = 49, backspaceKey = 51, enterKey = 76;
inline constexpr std::uint16_t capsLockKey = 57, fnKey = 63, digitOne = 18, digitThree = 20;
// Shift is left out on purpose: Shift with a letter or Return is still typing, not a chord.
inline constexpr std::uint64_t chordFlags = KeyEventFlags::super | KeyEventFlags::alt | KeyEventFlags::ctrl;

inline bool isLineBreak(std::uint16_t keyCode) {
    return keyCode == returnKey || keyCode == enterKey;
}

// Vertical tab and form feed count too, being between 0x0A and 0x0D; an empty text gives false.
inline bool hasLineBreak(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char16_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; });
}

inline std::size_t spaceCount(const std::vector<KeyStroke>& strokes) {
    return std::size_t(std::count(strokes.begin(), strokes.end(), spaceStroke));
}

}  // namespace tekstush::typing_keys
