#pragma once
// The history window's keyboard: what a key press or a change of the held modifiers does to the model, and
// where the window goes on the screen. Text-editing keys of a focused field and keys an input method is
// composing never come here: the window leaves those to the field.

#include "Core/Foundation/Geometry.h"
#include "Core/HotKeys/Values/HotKey.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace tekstush {

class HistoryPanelModel;

// One key press: the key by position, the modifiers held and, with Ctrl held, the character the key gives
// in the current ASCII-capable layout without modifiers.
struct HistoryKey {
    std::uint16_t keyCode = 0;
    HotKeyModifiers modifiers;
    std::optional<char16_t> character;
};

namespace HistoryPanelKeys {

inline constexpr double panelWidth = 840;
inline constexpr double panelHeight = 560;

// Whether the key was handled; an unhandled key goes on to the focused field. `hide` hides the window.
bool handle(HistoryPanelModel& model, const HistoryKey& key, const std::function<void()>& hide);
// Shows the rows' Ctrl+digit key caps while Ctrl alone is held and no text entry is open.
void followModifiers(HistoryPanelModel& model, HotKeyModifiers held);
// The window's frame (panel space) on a screen's visible frame: centred across, its middle at 56% of the
// height, at least 8 points inside every edge; on a screen too small the right and top margins win.
Rect frame(const Rect& visibleFrame);

}  // namespace HistoryPanelKeys

}  // namespace tekstush
