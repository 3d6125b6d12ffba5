#pragma once
// The general page: the status line under its header, the login-item switch and the updates section.
// Main thread only.

#include "Core/Foundation/Error.h"
#include "Core/Foundation/WebAddress.h"
#include "Platform/LoginItem.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

class AppSettings;
class AppState;

// Whether the assistant works right now, the first condition that holds deciding.
struct AppStatus {
    enum class Color { orange, secondary, green };
    std::u16string_view text;
    Color color;
    bool operator==(const AppStatus&) const = default;
};
// Reads the three values it depends on as observed reads.
AppStatus appStatus(const AppSettings& settings, const AppState& state);

// The switch "Запускать при входе в систему": it shows the login item's real status when made and after
// a failed change, and otherwise the user's last choice.
class LaunchAtLoginSwitch {
public:
    explicit LaunchAtLoginSwitch(std::shared_ptr<LoginItem> loginItem);

    bool isOn() const { return isOn_; }
    // The message under the first section.
    const std::optional<std::string>& error() const { return error_; }
    // The user turned the switch.
    void set(bool enabled);

private:
    std::shared_ptr<LoginItem> loginItem_;
    bool isOn_ = false;
    std::optional<std::string> error_;
};

// The version row of the updates section.
struct VersionRow {
    std::u16string title;
    std::optional<std::u16string> subtitle;
    std::u16string_view buttonTitle;
};
VersionRow versionRow(std::string_view version, std::string_view build,
                      const std::optional<std::string>& availableUpdateVersion);

// The updates section's explanation: where the checks go, or why there is nowhere to check.
std::u16string updatesHelp(const std::optional<std::string>& feedHost, AddressFault fault = AddressFault::unset);

}  // namespace tekstush
