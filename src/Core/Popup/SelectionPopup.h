#pragma once
// What the selection coordinator needs of the floating panel over a selection: show it for a
// context, hide it, tell whether a point is on it, and the panel's buttons that act on the
// clipboard. The popup controller implements it. Main thread only.

#include "Core/Clipboard/ClipboardItem.h"
#include "Core/Foundation/Geometry.h"
#include "Core/Panel/Values/TranslationPair.h"
#include "Core/System/KeyboardSimulator.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tekstush {

// The selection the popup acts on.
struct PopupContext {
    std::u16string text;
    bool isEditable = false;
    std::int32_t pid = 0;
    ShortcutKeyCodes keyCodes;
    std::optional<std::string> bundleID;  // the owning application, when known
    bool isTerminal = false;              // the owning application is a terminal emulator
    bool operator==(const PopupContext&) const = default;
};

enum class PopupPresentation {
    regular,    // after a selection: collapsed, hides by itself
    staysOpen,  // opens expanded, always offers Copy, stays until the user closes it
};

// The panel's buttons that leave the popup; assigned by the coordinator, each holding it weakly.
struct PopupCallbacks {
    std::function<void(const ClipboardPayload&)> onCopy;
    std::function<void(const std::u16string& selection)> onPaste;
    std::function<void(const ClipboardPayload&)> onReplace;
    std::function<void(const TranslationPair&)> onDownloadTranslation;
};

class SelectionPopup {
public:
    virtual ~SelectionPopup() = default;

    virtual PopupCallbacks& actions() = 0;

    // Calls and drops the dismiss callback of an earlier show first. Places the panel by the
    // selection's rectangle or, without a usable one, by the release point; both are global with a
    // top-left origin. The copy mark shows only with `marksCopy` and the regular presentation.
    // When no button applies the panel hides, `onDismiss` runs and the result is false.
    // `onDismiss` runs when the panel closes.
    virtual bool show(const PopupContext& context, std::optional<Rect> selectionBounds, Point mouseUp, bool marksCopy,
                      PopupPresentation presentation, std::function<void()> onDismiss) = 0;

    // Closes the panel: runs and drops the pending dismiss callback, cancels timers, forgets the context.
    virtual void hide() = 0;

    // The panel is on screen, not on its way out, and its frame holds `location` (global, top-left origin).
    virtual bool isHit(Point location) const = 0;
};

}  // namespace tekstush
