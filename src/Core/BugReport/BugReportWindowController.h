#pragma once
// The bug-report window's controller: a fresh report or the kept one at each opening, the window's
// height, its keyboard commands and its buttons' ways out. The window is made on an opening after a
// close, with new view state; the model stays. Main thread only.

#include "Core/App/Controls/WindowControls.h"
#include "Core/BugReport/BugReportModel.h"
#include "Core/HotKeys/Values/HotKey.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace tekstush {

class Defaults;
class Workspace;

// The window as the controller drives it.
class BugReportWindowView {
public:
    virtual ~BugReportWindowView() = default;
    // Makes the window when none is open and brings it to the front with the keyboard.
    virtual void present() = 0;
    // Closes it as its close button does; nothing when none is open.
    virtual void close() = 0;
};

class BugReportWindowController final : public WindowControl,
                                        public std::enable_shared_from_this<BugReportWindowController> {
public:
    static constexpr int width = 520, minimumHeight = 420;
    // The height it opens at on a screen whose usable height is `visibleHeight` (none: no screen).
    static int openingHeight(std::optional<int> visibleHeight);

    struct Dependencies {
        std::shared_ptr<BugReportModel> model;
        std::shared_ptr<Workspace> workspace;
        std::shared_ptr<Defaults> defaults;
        // Keys whose values the settings attachment shows only as a count.
        std::set<std::string> personalKeys;
        AppInfo system;
    };
    static std::shared_ptr<BugReportWindowController> make(Dependencies dependencies);

    // Set once, before the first show; held weakly (the window owns its views).
    void setView(std::weak_ptr<BugReportWindowView> view) { view_ = std::move(view); }
    BugReportModel& model() const { return *d_.model; }
    const std::shared_ptr<BugReportModel>& sharedModel() const { return d_.model; }

    // The tray menu's way in: no source application.
    void show() override { show(std::nullopt); }
    // Starts a fresh report when the draft is blank or the last one was delivered; keeps it otherwise.
    void show(std::optional<std::int32_t> sourcePID);
    // The cancel button: forgets what was typed, then closes.
    void cancel();
    void close();

    enum class KeyCommand { none, send, close };
    // Ctrl+Enter (Return or keypad Enter) sends, Ctrl+W closes, by the key's character in the ASCII-capable
    // layout; anything with another modifier is left to the focused field.
    static KeyCommand keyCommand(std::uint16_t keyCode, HotKeyModifiers modifiers, std::optional<char16_t> character);
    // Runs the command of a key press; true when the key was one (a send that cannot happen included).
    bool handleKey(std::uint16_t keyCode, HotKeyModifiers modifiers, std::optional<char16_t> character);

private:
    explicit BugReportWindowController(Dependencies dependencies) : d_(std::move(dependencies)) {}

    Dependencies d_;
    std::weak_ptr<BugReportWindowView> view_;
};

}  // namespace tekstush
