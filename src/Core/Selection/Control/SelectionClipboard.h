#pragma once
// What the selection coordinator needs of the clipboard controller: the history it records into and
// restores from, the content filter, the popup's paste and replace, and the two hooks it installs.
// The clipboard controller implements it. Main thread only.

#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Clipboard/ClipboardItem.h"
#include "Core/Selection/SelectionGesture.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

class SelectionClipboard {
public:
    virtual ~SelectionClipboard() = default;

    virtual ClipboardHistory& history() = 0;

    // The sensitive-content filter refuses the text (and logs the rule).
    virtual bool isIgnoredContent(std::u16string_view text) = 0;
    // Records with the explicit origin unless filtered; no source means the frontmost application.
    virtual void recordExplicitCopy(std::u16string_view text, const std::optional<ClipboardSource>& source) = 0;
    // Takes a selection copy back out of the history; false when there was nothing to undo.
    virtual bool undoSelectionCopy(const RecordedCopy& copy) = 0;

    // Pastes the newest history text that is not the selection itself.
    virtual void pasteLatest(const std::u16string& currentSelection) = 0;
    virtual void replaceSelection(const ClipboardPayload& payload, bool fromHotKey) = 0;

    // The selection whose reads the controller cancels before it pastes.
    virtual void setSelectionContext(std::weak_ptr<SelectionContextProviding> context) = 0;
    // How items copied from the history window reach the system clipboard.
    virtual void setWriteToSystemClipboard(std::function<void(const ClipboardPayload&)> write) = 0;
};

}  // namespace tekstush
