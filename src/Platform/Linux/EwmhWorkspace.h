#pragma once
// Applications of the X session through the window manager's EWMH properties. An application's
// identifier is its desktop-file id: _GTK_APPLICATION_ID, else the entry whose StartupWMClass (or
// file name) matches the window's class, else the executable's name.

#include "Core/Foundation/Queue.h"
#include "Platform/Workspace.h"

#include <atomic>
#include <mutex>

namespace tekstush {

class XConnection;

class EwmhWorkspace final : public Workspace {
public:
    // Handlers of activation changes run on `mainQueue`. Without a display there is no frontmost
    // application.
    EwmhWorkspace(std::shared_ptr<XConnection> x, std::shared_ptr<TaskQueue> mainQueue);
    ~EwmhWorkspace() override;

    std::optional<RunningApplication> frontmostApplication() override;
    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> applicationForProcess(std::int32_t pid) override;
    std::optional<std::uint64_t> focusedWindow() override;
    std::int32_t ownProcessIdentifier() const override;
    std::shared_ptr<void> observeActivation(ActivationHandler onChange) override;

    struct DesktopEntry {
        std::string id;  // file name without ".desktop"
        std::string name;
        std::string startupWMClass;
        bool isTerminal = false;    // Categories has TerminalEmulator
        std::string localizedName;  // Name[ru]
        std::string icon;
        bool noDisplay = false;  // kept out of the desktop's menus
    };
    // The folders desktop entries are read from, the user's first.
    static std::vector<std::string> desktopEntryFolders();
    // Every entry of those folders (at most 10,000), the first of each id.
    static std::vector<DesktopEntry> readDesktopEntries();
    // The desktop-file id for a window's identity, from the given entries.
    static std::string identifier(const std::string& gtkApplicationID, const std::string& wmInstance,
                                  const std::string& wmClass, const std::string& executableName,
                                  const std::vector<DesktopEntry>& entries, const DesktopEntry** matched = nullptr);
    // Names, icon, StartupWMClass and categories of a desktop file's [Desktop Entry] group; none for hidden entries.
    static std::optional<DesktopEntry> parseDesktopEntry(const std::string& id, const std::string& text);
    // The window classes of terminal emulators, for those without a desktop entry that says so.
    static bool isTerminalWindowClass(const std::string& wmInstance, const std::string& wmClass);

private:
    std::optional<RunningApplication> application(std::uint32_t window);
    std::uint32_t activeWindow();
    const std::vector<DesktopEntry>& desktopEntries();
    void checkActivation();

    std::shared_ptr<XConnection> x_;
    std::shared_ptr<TaskQueue> mainQueue_;
    std::uint32_t root_ = 0;
    std::mutex mutex_;
    std::optional<std::vector<DesktopEntry>> entries_;

    std::mutex observersMutex_;
    std::vector<std::weak_ptr<ActivationHandler>> observers_;
    std::optional<RunningApplication> lastFrontmost_;
    // A check of the frontmost application is queued; property changes come in bursts.
    std::shared_ptr<std::atomic<bool>> checkQueued_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<void> subscription_;
};

}  // namespace tekstush
