// The makers of the windows and panels: the status item, the settings, About, welcome and bug-report
// windows and the suggestion bar.

#include "App/Linux/LinuxControllerFactory.h"
#include "App/Linux/StandIns.h"
#include "Core/Settings/AppSettings.h"
#include "Core/StatusItem/StatusBarController.h"
#include "UI/StatusItem/TrayStatusItem.h"

#include <QSystemTrayIcon>

namespace tekstush {

// The tray item first, then the controller that fills it, which therefore goes first.
struct StatusItemAssembly {
    std::shared_ptr<TrayStatusItem> item;
    std::shared_ptr<StatusBarController> controller;
};

std::shared_ptr<WindowControl> LinuxControllerFactory::makeBugReportWindow() {
    return standIn<StandInWindow>(Feature::bugReport);
}

std::shared_ptr<SuggestionBarControl> LinuxControllerFactory::makeSuggestionBar() {
    return standIn<StandInSuggestionBar>(Feature::typingSuggestions);
}

std::shared_ptr<SettingsWindowControl> LinuxControllerFactory::makeSettingsWindow(SettingsActions) {
    return standIn<StandInSettingsWindow>(Feature::settingsWindow);
}

std::shared_ptr<WindowControl> LinuxControllerFactory::makeAboutWindow(std::function<void()>) {
    return standIn<StandInWindow>(Feature::aboutWindow);
}

std::shared_ptr<WindowControl> LinuxControllerFactory::makeWelcomeWindow(std::function<void(const SettingsLocation&)>) {
    return standIn<StandInWindow>(Feature::welcomeWindow);
}

void LinuxControllerFactory::makeStatusBar(StatusBarCallbacks callbacks) {
    auto& s = services();
    auto assembly = std::make_shared<StatusItemAssembly>();
    assembly->item = std::make_shared<TrayStatusItem>();
    assembly->controller = StatusBarController::make(environment_.settings, environment_.state, std::move(callbacks),
                                                     assembly->item, s.keyboardLayout, environment_.mainQueue);
    if (QSystemTrayIcon::isSystemTrayAvailable())
        Log::app.info("Status item handed to the tray host");
    else
        Log::app.notice("No system tray host; running without a status item");
    statusItem_ = std::move(assembly);
}

}  // namespace tekstush
