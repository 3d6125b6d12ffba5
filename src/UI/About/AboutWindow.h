#pragma once
// The About window: the program's icon, name, version and build with the update button, and its details
// (build date, system, computer, signature), every value selectable. Made on each show after a close;
// an open one is only brought forward.

#include "Core/App/AppState.h"
#include "Core/App/Controls/WindowControls.h"
#include "Core/Foundation/Queue.h"
#include "Core/System/AppInfo.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tekstush {

// The window's root view, for the window and for offscreen tests.
QWidget* makeAboutView(const AppInfo& info, const std::shared_ptr<AppState>& state,
                       std::function<void()> checkForUpdates, const std::shared_ptr<TaskQueue>& mainQueue);
// The update button's title for the version the updater offers.
QString aboutUpdateTitle(const std::optional<std::string>& availableVersion);

class AboutWindow final : public WindowControl {
public:
    static constexpr int width = 460, minimumHeight = 360, maximumHeight = 540;
    // The height it opens at on a screen whose usable height is `visibleHeight` (none: no screen).
    static int openingHeight(std::optional<int> visibleHeight);

    // `closed` runs as the window closes, with the window still listed among the program's windows.
    AboutWindow(AppInfo info, std::shared_ptr<AppState> state, std::function<void()> checkForUpdates,
                std::shared_ptr<TaskQueue> mainQueue, std::function<void(QWidget*)> closed);
    ~AboutWindow() override;

    void show() override;
    // Null until shown and after it closes.
    QWidget* window() const { return window_; }

private:
    AppInfo info_;
    std::shared_ptr<AppState> state_;
    std::function<void()> checkForUpdates_;
    std::shared_ptr<TaskQueue> mainQueue_;
    std::function<void(QWidget*)> closed_;
    QPointer<QWidget> window_;
};

}  // namespace tekstush
