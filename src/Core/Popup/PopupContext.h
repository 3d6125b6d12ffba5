#pragma once
// The selection the panel acts on, as the caller that shows the panel read it.

#include "Core/System/KeyboardSimulator.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tekstush {

struct PopupContext {
    std::u16string text;
    bool isEditable = false;             // the selection can be replaced
    std::int32_t pid = 0;                // the application that owns the selection; 0 when unknown
    std::optional<std::string> bundleID;  // that application's id, when known
    ShortcutKeyCodes keyCodes;           // copy, cut and paste keys of the current layout

    bool operator==(const PopupContext&) const = default;
};

}  // namespace tekstush
