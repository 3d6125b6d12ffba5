#pragma once
// The running process's observable, never-persisted state. Main thread only.

#include "Core/App/TrackpadTouchFrame.h"
#include "Core/Foundation/Observation.h"
#include "Core/HotKeys/Values/HotKeyRole.h"
#include "Core/Panel/Values/TranslationPair.h"

#include <map>
#include <optional>
#include <string>

namespace tekstush {

class AppState {
public:
    // Out of line: making and destroying the observed values is a lot of code for every file that holds them.
    AppState();
    ~AppState();

    Observed<bool> isAccessibilityTrusted{false};
    Observed<bool> isInputMonitoringGranted{false};
    Observed<bool> isScreenRecordingGranted{false};
    Observed<std::optional<TranslationPair>> translationDownloadRequest;
    Observed<bool> isEventTapRunning{false};
    Observed<bool> isTypingTapRunning{false};
    Observed<bool> isPermissionLikelyStale{false};
    Observed<bool> didResetPermission{false};
    Observed<std::optional<std::string>> permissionResetError;
    Observed<std::map<HotKeyRole, std::string>> hotKeyErrors;
    Observed<std::optional<TrackpadTouchFrame>> trackpadTouches;
    Observed<TouchpadAccess> touchpadAccess{TouchpadAccess::unknown};
    Observed<bool> automaticallyChecksForUpdates{true};
    Observed<std::optional<std::string>> availableUpdateVersion;
};

}  // namespace tekstush
