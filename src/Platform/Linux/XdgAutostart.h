#pragma once
// Start at login through an XDG autostart entry: $XDG_CONFIG_HOME/autostart/ru.tekstush.app.desktop.

#include "Platform/LoginItem.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tekstush {

class XdgAutostart final : public LoginItem {
public:
    // `command`: the program and its arguments, as exec takes them; by default this executable.
    explicit XdgAutostart(std::filesystem::path folder = defaultFolder(), std::vector<std::string> command = {});

    Status status() override;
    Result<void> setEnabled(bool enabled) override;

    std::filesystem::path entryPath() const { return folder_ / "ru.tekstush.app.desktop"; }
    static std::filesystem::path defaultFolder();

    // The Exec value of a desktop entry that runs `command` exactly: each argument quoted where the
    // specification asks, then escaped as a string value.
    static std::string execLine(const std::vector<std::string>& command);
    // The whole desktop entry.
    static std::string entry(const std::vector<std::string>& command);

private:
    std::filesystem::path folder_;
    std::vector<std::string> command_;
};

}  // namespace tekstush
