#pragma once

#include <functional>

namespace tekstush {

// The callbacks through which the settings pages reach the rest of the program.
struct SettingsActions {
    std::function<void()> requestAccessibility;
    std::function<void()> resetAccessibility;
    std::function<void()> restartEventTap;
    std::function<void()> relaunch;
    std::function<void()> previewPopup;
    std::function<void(bool)> setHotKeysPaused;
    std::function<void()> showHistory;
    std::function<void(bool)> previewTrackpad;
    std::function<void()> checkForUpdates;
    std::function<void(bool)> setAutomaticUpdateChecks;
};

}  // namespace tekstush
