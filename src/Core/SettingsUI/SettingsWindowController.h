#pragma once
// The one settings window: opened at a place, with its navigation history kept while it is visible and
// started afresh when it opens again. The window is made on the first show and kept. Main thread only.

#include "Core/App/AppState.h"
#include "Core/App/Controls/SettingsActions.h"
#include "Core/App/Controls/WindowControls.h"
#include "Core/Foundation/Queue.h"
#include "Core/SettingsUI/SettingsNavigator.h"

#include <memory>
#include <string_view>

namespace tekstush {

// The window as the controller drives it.
class SettingsWindowView {
public:
    virtual ~SettingsWindowView() = default;
    virtual bool isVisible() const = 0;
    // Makes the window on the first call; brings it to the front with the keyboard focus.
    virtual void present() = 0;
    virtual void setTitle(std::u16string_view title) = 0;
};

class SettingsWindowController final : public SettingsWindowControl,
                                       public std::enable_shared_from_this<SettingsWindowController> {
public:
    static std::shared_ptr<SettingsWindowController> make(std::shared_ptr<AppState> state, SettingsActions actions,
                                                          std::shared_ptr<TaskQueue> mainQueue);

    // Set once, before the first show; held weakly (the window owns its controller's views).
    void setView(std::weak_ptr<SettingsWindowView> view) { view_ = std::move(view); }

    void show(const SettingsLocation& location) override;
    // The window is closing.
    void windowWillClose();

    SettingsNavigator& navigator() { return navigator_; }
    const SettingsActions& actions() const { return actions_; }
    // The callbacks the pages get: a subpage under its tab, and the general tab with the permission rows.
    void open(SettingsSubpage subpage);
    void openPermissions();

private:
    SettingsWindowController() = default;
    void makeWindow(SettingsWindowView& view);
    void updateTrackpadPreview();
    void followTranslationRequest();

    std::shared_ptr<AppState> state_;
    SettingsActions actions_;
    std::shared_ptr<TaskQueue> mainQueue_;
    SettingsNavigator navigator_;
    std::weak_ptr<SettingsWindowView> view_;
    bool hasWindow_ = false;
};

}  // namespace tekstush
