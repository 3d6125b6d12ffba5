#pragma once
// The privacy permissions the program needs, as the system answers them, and the system's repairs.
// Main thread; none of the checks prompts the user.

#include "Core/Foundation/Error.h"

#include <optional>
#include <string>

namespace tekstush {

class SystemPermissions {
public:
    virtual ~SystemPermissions() = default;

    // Other applications' text and synthetic input can be used.
    virtual bool isAccessibilityTrusted() = 0;
    // Global keyboard and mouse input can be listened to.
    virtual bool isInputMonitoringGranted() = 0;
    virtual bool isScreenRecordingGranted() = 0;
    // Asks the system to grant Accessibility, showing its own prompt where it has one.
    virtual void requestAccessibility() = 0;

    // The code signature the permission is tied to, as text; none where the system ties it to none.
    virtual std::optional<std::string> currentRequirement() = 0;
    // Forgets the Accessibility grant of the application; blocks until done.
    virtual Result<void> resetAccessibility(const std::string& bundleIdentifier) = 0;
    // Starts a detached helper that opens a new instance once this process has exited.
    virtual Result<void> startRelauncher() = 0;
};

}  // namespace tekstush
