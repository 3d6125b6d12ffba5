#pragma once
// Keeps the five role hot keys of the preferences registered: re-registers them all when the
// configuration changes, can be paused while the settings record a new combination, and reports each
// role's failure into the runtime state. Main thread only.

#include "Core/App/AppState.h"
#include "Core/App/Controls/HotKeysControl.h"
#include "Core/Foundation/Queue.h"
#include "Core/HotKeys/HotKeyCenter.h"
#include "Core/HotKeys/Values/HotKey.h"
#include "Core/HotKeys/Values/HotKeyRole.h"
#include "Core/Settings/AppSettings.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tekstush {

class HotKeyController final : public HotKeysControl, public std::enable_shared_from_this<HotKeyController> {
public:
    using Handlers = HotKeyHandlers;

    // Reads the layout-switch hot key from the preferences (as an observable read).
    using LayoutSwitchHotKeyReader = std::function<std::optional<HotKey>(const AppSettings&)>;
    // Super+Alt+L: what the layout-switch key is while the preferences have no such entry.
    static HotKey defaultLayoutSwitchHotKey();

    static std::shared_ptr<HotKeyController> make(std::shared_ptr<AppSettings> settings,
                                                  std::shared_ptr<AppState> state, std::shared_ptr<HotKeyCenter> center,
                                                  std::shared_ptr<TaskQueue> mainQueue,
                                                  LayoutSwitchHotKeyReader layoutSwitchHotKey = {});

    Handlers handlers;
    void setHandlers(Handlers h) override { handlers = std::move(h); }

    // Once: registers and follows the configuration from then on.
    void start() override;
    // At quit: nothing stays registered.
    void stop() override;
    // Pausing drops every registration; resuming registers anew.
    void setPaused(bool paused) override;

    bool isStarted() const { return isStarted_; }
    bool isPaused() const override { return isPaused_; }

private:
    struct Configuration {
        std::optional<HotKey> paste, cycler, history, screenText, layoutSwitch;
        bool operator==(const Configuration&) const = default;
    };

    HotKeyController() = default;
    Configuration configuration() const;
    void registerConfiguration();
    void unregisterAll();
    std::function<void()> handlerFor(HotKeyRole role, const HotKey& hotKey);

    std::shared_ptr<AppSettings> settings_;
    std::shared_ptr<AppState> state_;
    std::shared_ptr<HotKeyCenter> center_;
    std::shared_ptr<TaskQueue> mainQueue_;
    LayoutSwitchHotKeyReader layoutSwitchHotKey_;
    std::vector<HotKeyCenter::Token> tokens_;
    std::optional<Configuration> applied_;
    bool isStarted_ = false;
    bool isPaused_ = false;
};

}  // namespace tekstush
