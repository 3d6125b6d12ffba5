#pragma once
// What the history window asks of the clipboard controller. The controller fills the record once, right
// after it made the window's model; each callback holds the controller weakly. Main thread.

#include "Core/Clipboard/ClipboardItem.h"

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace tekstush {

struct HistoryPanelActions {
    // Pastes into the application that was in front; the items are those the payload came from.
    std::function<void(const ClipboardPayload&, const std::vector<ClipboardItem>&)> paste;
    // Puts the payload on the system clipboard; no items for a recognised text.
    std::function<void(const ClipboardPayload&, const std::vector<ClipboardItem>&)> copy;
    // Records a text as an explicit copy from the given application.
    std::function<void(std::u16string_view text, const std::optional<ClipboardSource>& source)> record;
    std::function<void()> openSettings;
    // Hides the window.
    std::function<void()> close;
};

}  // namespace tekstush
