#pragma once
// The permission rows of the general page as an X11 session has them: Accessibility is the session's
// accessibility bus with XTEST, Input Monitoring the X input extensions (and, for the trackpad
// gestures, the touchpad's device, which the input group may read), Screen Recording the X server.
// The only request there is switches the accessibility bus on; no system settings pane holds these
// permissions, so no row offers one. Main thread only.

#include "Core/App/TrackpadTouchFrame.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

class AppState;

// The flags the rows follow, read as observed reads.
struct PermissionFlags {
    bool accessibilityTrusted = false;
    bool inputMonitoringGranted = false;
    bool screenRecordingGranted = false;
    bool eventTapRunning = false;
    bool permissionLikelyStale = false;
    bool didResetPermission = false;
    std::optional<std::string> permissionResetError;
    TouchpadAccess touchpadAccess = TouchpadAccess::unknown;

    static PermissionFlags read(const AppState& state);
    bool operator==(const PermissionFlags&) const = default;
};

enum class PermissionAction { requestAccessibility, restartEventTap, relaunch, resetAccessibility };

struct PermissionButton {
    std::u16string_view title;
    PermissionAction action;
    bool operator==(const PermissionButton&) const = default;
};

struct PermissionRow {
    std::u16string_view title;
    std::u16string_view subtitle;
    bool isOK;
    std::u16string_view okText;
    std::u16string_view failText;
};

struct PermissionSection {
    std::u16string_view title;
    std::u16string_view help;
    std::vector<PermissionRow> rows;
    std::vector<PermissionButton> buttons;
};

std::vector<PermissionSection> permissionSections(const PermissionFlags& flags);

// The card above the sections while Accessibility is missing.
struct PermissionHelpCard {
    enum class Tint { green, orange, accent };
    std::string_view icon;
    Tint tint;
    std::u16string_view title;
    std::u16string_view text;
    std::optional<std::u16string> errorLine;
    PermissionButton button;
};
std::optional<PermissionHelpCard> permissionHelpCard(const PermissionFlags& flags);

}  // namespace tekstush
