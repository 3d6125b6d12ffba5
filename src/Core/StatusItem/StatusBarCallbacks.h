#pragma once
// What the tray menu asks of the rest of the program.

#include "Core/App/AppCommand.h"
#include "Core/App/SettingsLocation.h"

#include <functional>

namespace tekstush {

struct StatusBarCallbacks {
    std::function<void(SettingsTab)> onOpenSettings;
    std::function<void(AppCommand)> perform;
    std::function<void()> onShowWelcome;
    std::function<void()> onShowAbout;
    std::function<void()> onReportBug;
    std::function<void()> onCheckForUpdates;
};

}  // namespace tekstush
