#pragma once
// Running applications and the frontmost one.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tekstush {

struct RunningApplication {
    std::int32_t processIdentifier = 0;
    std::string bundleIdentifier;  // desktop-file id ("org.gnome.Terminal", "firefox"); may be empty
    std::u16string localizedName;  // the window's class or the desktop entry's name
    std::string executableFolder;  // folder of the executable; empty when unknown
    // A terminal emulator by its desktop entry's categories or its window class: it takes Ctrl+C as
    // an interrupt and pastes with Shift+Insert.
    bool isTerminal = false;

    bool operator==(const RunningApplication&) const = default;
};

class Workspace {
public:
    virtual ~Workspace() = default;

    // The application owning the active window; none when no window is active or its owner
    // cannot be told.
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // Applications that own at least one managed window, in stacking order, bottom first, each once.
    virtual std::vector<RunningApplication> runningApplications() = 0;
    // A process by its identifier, with a window or without (named after its executable then); none
    // when it is gone or cannot be told.
    virtual std::optional<RunningApplication> applicationForProcess(std::int32_t pid) = 0;
    // The window the keys go to now, to tell later whether the focus moved; none when it cannot be told.
    // Any thread.
    virtual std::optional<std::uint64_t> focusedWindow() { return std::nullopt; }
    // This program's own identity.
    virtual std::int32_t ownProcessIdentifier() const = 0;
    bool isOwnProcess(std::int32_t pid) const { return pid > 0 && pid == ownProcessIdentifier(); }

    // Calls `onChange` on the main queue whenever the frontmost application changes, with the new
    // one (none when no window is active). Stops when the returned token is dropped.
    using ActivationHandler = std::function<void(const std::optional<RunningApplication>&)>;
    [[nodiscard]] virtual std::shared_ptr<void> observeActivation(ActivationHandler onChange) = 0;
};

}  // namespace tekstush
