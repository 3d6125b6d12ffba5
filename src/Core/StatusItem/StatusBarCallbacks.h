#pragma once
// What the tray menu asks of the rest of the program.

#include "Core/App/AppCommand.h"
#include "Core/App/SettingsLocation.h"

#include <functional>

namespace tekstush {

// An empty callback, or a command `canPerform` refuses, leaves its menu entry out.
struct StatusBarCallbacks {
    std::function<void(SettingsTab)> onOpenSettings;
    std::function<void(AppCommand)> perform;
    std::function<void()> onShowWelcome;
    std::function<void()> onShowAbout;
    std::function<void()> onReportBug;
    std::function<void()> onCheckForUpdates;
    std::function<bool(AppCommand)> canPerform;  // empty: every command
};

}  // namespace tekstush
