#pragma once
// The session's accessibility switches on the accessibility bus launcher (org.a11y.Status):
// `IsEnabled`, which toolkits follow, and `ScreenReaderEnabled`, which Chromium and Electron
// applications wait for before they build the accessibility tree of their web contents.

#include <optional>

namespace tekstush::AccessibilityBusFlags {

struct Flags {
    bool isEnabled = false;
    bool screenReaderEnabled = false;
    bool operator==(const Flags&) const = default;
};

// None without a session bus or launcher.
std::optional<Flags> read(double timeout = 0.2);
// Turns both on; false when the launcher could not be told.
bool switchOn(double timeout = 0.5);

}  // namespace tekstush::AccessibilityBusFlags
