#pragma once
// The page of each place of the settings window, made anew on every change of place.

#include "Core/App/AppState.h"
#include "Core/App/Controls/SettingsActions.h"
#include "Core/App/SettingsLocation.h"
#include "Core/Foundation/Queue.h"
#include "Core/SettingsUI/HotKeyRecorder.h"
#include "UI/Settings/HotKeyRecorderView.h"

#include <QLabel>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tekstush {

class AppSettings;
class KeyboardLayout;
class LoginItem;
struct PermissionHelpCard;

struct SettingsPageContext {
    std::shared_ptr<AppSettings> settings;
    std::shared_ptr<AppState> state;
    SettingsActions actions;
    std::function<void(SettingsSubpage)> open;
    std::function<void()> openPermissions;
    std::shared_ptr<LoginItem> loginItem;
    std::shared_ptr<KeyboardLayout> keyboardLayout;
    KeyCodeOfEvent keyCode;
    std::shared_ptr<TaskQueue> mainQueue;
    std::string version, build;
    std::optional<std::string> updateFeedHost;  // where the updater looks, when it looks anywhere
    std::shared_ptr<HotKeyRecorderSlot> recorderSlot = std::make_shared<HotKeyRecorderSlot>();
};

// Re-runs `react` on the main queue after changes of what `track` reads, while `owner` lives.
void follow(QObject* owner, const std::shared_ptr<TaskQueue>& queue, std::function<void()> track,
            std::function<void()> react);

// A symbol of the icon set in `color`, `size` points square.
QLabel* symbolImage(std::string_view symbol, const QColor& color, int size, QWidget* parent);

// The inside of the card above the permission rows while Accessibility is missing.
QWidget* permissionHelpCardContent(const PermissionHelpCard& card, const SettingsActions& actions, QWidget* parent);

// The form of a place: the header and the page of a tab, or a subpage alone.
QWidget* makeSettingsPage(const SettingsLocation& location, const SettingsPageContext& context);

}  // namespace tekstush
