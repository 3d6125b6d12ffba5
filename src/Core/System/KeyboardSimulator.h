#pragma once
// Synthetic keyboard input: the copy, cut and paste keys of the current layout and the event
// sequences of shortcuts and retyping. The builders keep no state and run on any thread.

#include "Core/HotKeys/Values/HotKey.h"
#include "Core/Keyboard/KeyStroke.h"
#include "Platform/KeyPoster.h"
#include "Platform/KeyboardLayout.h"

#include <cstdint>
#include <vector>

namespace tekstush {

// The key codes that type "c", "x" and "v" with Command held.
struct ShortcutKeyCodes {
    std::uint16_t copy = 8;
    std::uint16_t cut = 7;
    std::uint16_t paste = 9;

    bool operator==(const ShortcutKeyCodes&) const = default;

    // From the characters typed with Command held; the lowest key code typing a letter wins.
    static ShortcutKeyCodes resolve(const std::map<std::uint16_t, char16_t>& commandCharacters);
    // Main thread only.
    static ShortcutKeyCodes resolveForCurrentLayout(KeyboardLayout& layout);
};

namespace KeyboardSimulator {

// Written into every event built here, so that the typing tap lets our own events through.
inline constexpr std::uint32_t syntheticEventMarker = 0x544B5354;  // "TKST"

// Modifier bits of a hot key.
namespace Modifiers {
inline constexpr std::uint32_t super = 1;
inline constexpr std::uint32_t alt = 2;
inline constexpr std::uint32_t shift = 4;
inline constexpr std::uint32_t ctrl = 8;
}  // namespace Modifiers

// Modifier key downs in the order Super, Alt, Shift, Ctrl, the main key down and up, then
// the modifier key ups in reverse order, each with the flags in effect at that moment.
std::vector<SyntheticKeyEvent> shortcutEvents(std::uint32_t keyCode, std::uint32_t modifiers);
std::vector<SyntheticKeyEvent> shortcutEvents(const HotKey& hotKey);

// `deleting` Backspaces, one press per stroke carrying its character, `forwardDeleting` Forward
// Deletes, then |caretMove| arrow presses (negative = left).
std::vector<SyntheticKeyEvent> retypeEvents(int deleting, const std::vector<KeyStroke>& strokes, int forwardDeleting,
                                            int caretMove);

// The plain Command-key press the selection reader and the paste service post to copy or paste:
// the key's down and up with the Ctrl flag only, unmarked.
std::vector<SyntheticKeyEvent> commandKeyPress(std::uint16_t keyCode);

// Shift+Insert, the paste terminals understand (Ctrl+V is a control character to them).
inline constexpr std::uint16_t insertKeyCode = 114;
std::vector<SyntheticKeyEvent> terminalPasteKeyPress();

}  // namespace KeyboardSimulator

}  // namespace tekstush
