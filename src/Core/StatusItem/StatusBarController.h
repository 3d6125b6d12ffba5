#pragma once
// The program's item in the tray: a face that tells whether it works, rests or lacks accessibility,
// a badge while an update waits, and a menu rebuilt each time it opens so it always shows the
// current state. Every action leaves through a callback of the application. Main thread only.

#include "Core/App/AppCommand.h"
#include "Core/App/AppState.h"
#include "Core/App/SettingsLocation.h"
#include "Core/Foundation/Queue.h"
#include "Core/HotKeys/Values/HotKey.h"
#include "Core/Settings/AppSettings.h"
#include "Core/StatusItem/StatusBarCallbacks.h"
#include "Platform/KeyboardLayout.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tekstush {

struct StatusItemAppearance {
    std::optional<std::string> imageName;  // "CRTFace", "CRTFaceResting" or "CRTFaceConfused"; none: no image
    bool badged = false;                   // an update waits: a dot in the top right corner
    bool appearsDisabled = false;
    std::u16string toolTip;
    std::u16string accessibilityDescription;
    bool operator==(const StatusItemAppearance&) const = default;
};

enum class StatusMenuAction {
    checkForUpdates,
    toggleEnabled,
    openPermissions,
    openHistory,
    recognizeScreenText,
    showWelcome,
    showAbout,
    reportBug,
    openGeneralSettings,
    terminate,  // the application's own quit, not the controller's
};

// A key shown beside a menu entry. The mask holds the menu modifier flags: super 0x40000, alt 0x80000,
// shift 0x20000, ctrl 0x100000.
struct StatusMenuKeyEquivalent {
    static constexpr std::uint32_t super = 0x40000;
    static constexpr std::uint32_t alt = 0x80000;
    static constexpr std::uint32_t shift = 0x20000;
    static constexpr std::uint32_t ctrl = 0x100000;

    char16_t character = 0;  // as the layout types it, lower case
    std::uint32_t modifierMask = ctrl;

    // As the user reads it: "Super+Alt+V", "Ctrl+,".
    std::u16string display() const;
    bool operator==(const StatusMenuKeyEquivalent&) const = default;
};

struct StatusMenuItem {
    bool isSeparator = false;
    std::u16string title;
    std::optional<StatusMenuAction> action;
    std::optional<std::string> symbolName;  // a system symbol name of the icon set
    std::optional<StatusMenuKeyEquivalent> keyEquivalent;
    std::optional<bool> checked;  // none: the entry has no check mark

    static StatusMenuItem separator() { return {.isSeparator = true}; }
    bool operator==(const StatusMenuItem&) const = default;
};

// The tray item as drawn by the desktop.
class StatusItemView {
public:
    struct Handlers {
        std::function<std::vector<StatusMenuItem>()> menuNeedsUpdate;
        std::function<void(StatusMenuAction)> perform;
        std::function<void()> menuDidClose;
    };

    virtual ~StatusItemView() = default;
    // False when there is no item to draw on.
    virtual bool hasButton() const = 0;
    virtual void setAppearance(const StatusItemAppearance& appearance) = 0;
    // Set once by the controller; the view calls them on the main thread.
    virtual void setHandlers(Handlers handlers) = 0;
};

class StatusBarController : public std::enable_shared_from_this<StatusBarController> {
public:
    using Callbacks = StatusBarCallbacks;

    static std::shared_ptr<StatusBarController> make(std::shared_ptr<AppSettings> settings,
                                                     std::shared_ptr<AppState> state, Callbacks callbacks,
                                                     std::shared_ptr<StatusItemView> view,
                                                     std::shared_ptr<KeyboardLayout> keyboardLayout,
                                                     std::shared_ptr<TaskQueue> mainQueue);
    StatusBarController(const StatusBarController&) = delete;
    StatusBarController& operator=(const StatusBarController&) = delete;

    // The entries of the menu as it opens now.
    std::vector<StatusMenuItem> menuNeedsUpdate();
    void menuDidClose() { updateIcon(); }
    void perform(StatusMenuAction action);

    // What the item shows for the current state.
    StatusItemAppearance appearance() const;
    // The key beside a hot-key entry: a letter or digit of the current layout without modifiers; none
    // for other keys (function keys, arrows, punctuation).
    static std::optional<StatusMenuKeyEquivalent> keyEquivalent(const std::optional<HotKey>& hotKey,
                                                                KeyboardLayout& layout);

    static constexpr double screenTextDelay = 0.2;  // lets the menu close before the screen is captured

private:
    StatusBarController(std::shared_ptr<AppSettings> settings, std::shared_ptr<AppState> state, Callbacks callbacks,
                        std::shared_ptr<StatusItemView> view, std::shared_ptr<KeyboardLayout> keyboardLayout,
                        std::shared_ptr<TaskQueue> mainQueue);
    void updateIcon();
    bool isActive() const;

    std::shared_ptr<AppSettings> settings_;
    std::shared_ptr<AppState> state_;
    Callbacks callbacks_;
    std::shared_ptr<StatusItemView> view_;
    std::shared_ptr<KeyboardLayout> keyboardLayout_;
    std::shared_ptr<TaskQueue> mainQueue_;
};

}  // namespace tekstush
