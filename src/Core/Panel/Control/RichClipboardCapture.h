#pragma once
// Reads the formatted representations of the selection. The primary selection holds them without any
// keystroke; only when it is empty is the copy shortcut sent, never into a terminal, and the user's
// clipboard is put back afterwards without the history noticing.

#include "Core/RichText/SelectionFormatting.h"
#include "Core/System/PasteboardService.h"
#include "Platform/KeyPoster.h"
#include "Platform/Pasteboard.h"

#include <functional>
#include <memory>
#include <optional>

namespace tekstush {

struct RichClipboardCapture {
    std::shared_ptr<Pasteboard> primary;    // none where there is no primary selection
    std::shared_ptr<Pasteboard> clipboard;  // the one `service` writes
    PasteboardService* service = nullptr;
    KeyPoster* keys = nullptr;
    std::function<bool()> frontmostIsTerminal;  // none: never a terminal

    // Blocks for up to about 2 s when owners are slow (every read has its budget): never call it on the main
    // thread.
    std::optional<RichClipboard> copySelection(std::uint16_t copyKeyCode) const;
};

}  // namespace tekstush
