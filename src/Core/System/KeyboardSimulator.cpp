/*
 * Turns shortcuts, retyping and paste presses into lists of key events, in the order they are to
 * be posted; posting is left to the caller. Shortcut and retype sequences go through `press` and
 * carry the synthetic marker in every event, while the two paste and copy presses at the end are
 * written out with a marker of zero. Flags are computed per event, so each one states which
 * modifiers are down at its own place in the list.
 */
#include "Core/System/KeyboardSimulator.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tekstush {

ShortcutKeyCodes ShortcutKeyCodes::resolve(const std::map<std::uint16_t, char16_t>& commandCharacters) {
    std::optional<std::uint16_t> copy, cut, paste;
    // The map is ordered by key code, so the first hit is the lowest key code.
    for (const auto& [code, character] : commandCharacters) {
        if (character == u'c' && !copy) copy = code;
        if (character == u'x' && !cut) cut = code;
        if (character == u'v' && !paste) paste = code;
    }
    // Each letter falls back on its own: a layout that types only "c", on key 34, gives 34, 7 and
    // 9.
    return {copy.value_or(8), cut.value_or(7), paste.value_or(9)};
}

ShortcutKeyCodes ShortcutKeyCodes::resolveForCurrentLayout(KeyboardLayout& layout) {
    return resolve(layout.characters(CharacterModifiers::ctrl));
}

namespace KeyboardSimulator {
namespace {

using namespace KeyEventFlags;

struct ModifierKey {
    std::uint32_t bit;
    std::uint16_t keyCode;
    std::uint64_t flags;
};
// The order here is the order of pressing, and `shortcutEvents` walks it backwards to release.
// Each entry carries the general flag together with the left-hand key's flag, matching the left
// key that is simulated.
constexpr std::array<ModifierKey, 4> modifierKeys{{
    {Modifiers::super, 59, super | leftSuperDevice},
    {Modifiers::alt, 58, alt | leftAltDevice},
    {Modifiers::shift, 56, shift | leftShiftDevice},
    {Modifiers::ctrl, 55, ctrl | leftCtrlDevice},
}};

constexpr std::uint16_t backspace = 51, forwardDelete = 117, leftArrow = 123, rightArrow = 124;

std::uint64_t extraFlags(std::uint32_t keyCode) {
    static constexpr std::array<std::uint16_t, 26> functionKeys{122, 120, 99,  118, 96,  97,  98,  100, 101,
                                                                109, 103, 111, 105, 107, 113, 106, 64,  79,
                                                                80,  90,  114, 115, 116, 117, 119, 121};
    static constexpr std::array<std::uint16_t, 18> keypadKeys{65, 67, 69, 71, 75, 76, 78, 81, 82,
                                                              83, 84, 85, 86, 87, 88, 89, 91, 92};
    // Arrow keys need both flags, so they are answered before the two tables, each of which gives
    // only one.
    if (keyCode >= 123 && keyCode <= 126) return numericPad | secondaryFunction;
    if (std::ranges::find(functionKeys, keyCode) != functionKeys.end()) return secondaryFunction;
    if (std::ranges::find(keypadKeys, keyCode) != keypadKeys.end()) return numericPad;
    return 0;
}

void press(std::vector<SyntheticKeyEvent>& events, std::uint16_t keyCode, std::uint64_t flags,
           std::u16string_view text = {}) {
    events.push_back({keyCode, true, flags, std::u16string(text), syntheticEventMarker});
    events.push_back({keyCode, false, flags, std::u16string(text), syntheticEventMarker});
}

}  // namespace

std::vector<SyntheticKeyEvent> shortcutEvents(std::uint32_t keyCode, std::uint32_t modifiers) {
    std::vector<SyntheticKeyEvent> events;
    std::uint64_t flags = 0;
    for (const auto& key : modifierKeys) {
        if (!(modifiers & key.bit)) continue;
        // Flags grow before each key down and shrink before each key up. With modifiers 5 (Super
        // and Shift), Super goes down with its own flags, Shift and the main key carry both, Shift
        // goes up with Super's alone, and Super goes up with none.
        flags |= key.flags;
        events.push_back({key.keyCode, true, flags, {}, syntheticEventMarker});
    }
    press(events, std::uint16_t(keyCode), flags | extraFlags(keyCode));
    for (auto key = modifierKeys.rbegin(); key != modifierKeys.rend(); ++key) {
        if (!(modifiers & key->bit)) continue;
        flags &= ~key->flags;
        events.push_back({key->keyCode, false, flags, {}, syntheticEventMarker});
    }
    return events;
}

std::vector<SyntheticKeyEvent> shortcutEvents(const HotKey& hotKey) {
    // Bits beyond the four modifiers mean nothing.
    return shortcutEvents(hotKey.keyCode, std::uint32_t(hotKey.modifiers.rawValue & 0xF));
}

std::vector<SyntheticKeyEvent> retypeEvents(int deleting, const std::vector<KeyStroke>& strokes, int forwardDeleting,
                                            int caretMove) {
    std::vector<SyntheticKeyEvent> events;
    // Negative counts are clamped because adding them to an unsigned size would wrap into an
    // enormous reservation. The loops below simply do not run for them.
    events.reserve(2 * (std::max(deleting, 0) + strokes.size() + std::max(forwardDeleting, 0)) +
                   2 * std::size_t(std::abs(caretMove)));
    for (int i = 0; i < deleting; ++i) press(events, backspace, 0);
    for (const KeyStroke& stroke : strokes) press(events, stroke.keyCode, stroke.shift ? shift : 0, stroke.character);
    for (int i = 0; i < forwardDeleting; ++i) press(events, forwardDelete, secondaryFunction);
    // Zero also picks the right arrow, but then the loop below makes no presses.
    const std::uint16_t arrow = caretMove < 0 ? leftArrow : rightArrow;
    for (int i = 0; i < std::abs(caretMove); ++i) press(events, arrow, numericPad | secondaryFunction);
    return events;
}

std::vector<SyntheticKeyEvent> commandKeyPress(std::uint16_t keyCode) {
    // The last field is the marker, left at zero so that these events do not count as marked
    // synthetic input.
    return {{keyCode, true, ctrl, {}, 0}, {keyCode, false, ctrl, {}, 0}};
}

std::vector<SyntheticKeyEvent> terminalPasteKeyPress() {
    return {{insertKeyCode, true, shift, {}, 0}, {insertKeyCode, false, shift, {}, 0}};
}

}  // namespace KeyboardSimulator
}  // namespace tekstush
