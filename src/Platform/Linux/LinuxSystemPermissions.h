#pragma once
// The permissions as an X11 session grants them: Accessibility is the session's accessibility bus,
// reachable and switched on, with XTEST for synthetic input; Input Monitoring is the X input
// extension; Screen Recording is the X server itself. Under Wayland none is granted. The code
// signature has no counterpart here, so nothing is ever stale and the reset is not supported.

#include "Platform/SystemPermissions.h"

#include <memory>
#include <string>

namespace tekstush {

namespace dbus {
class Connection;
}
class XConnection;

class LinuxSystemPermissions final : public SystemPermissions {
public:
    // `x` may be null: then no X server is reachable.
    explicit LinuxSystemPermissions(std::shared_ptr<XConnection> x);
    ~LinuxSystemPermissions() override;

    bool isAccessibilityTrusted() override;
    bool isInputMonitoringGranted() override;
    bool isScreenRecordingGranted() override;
    // Switches the session's accessibility on, which toolkits follow at once.
    void requestAccessibility() override;
    std::optional<std::string> currentRequirement() override { return std::nullopt; }
    Result<void> resetAccessibility(const std::string& bundleIdentifier) override;
    // The helper waits for this process to end, then starts the same program with the same
    // arguments; it outlives us in a session of its own.
    Result<void> startRelauncher() override;

private:
    struct XServer {
        bool reachable = false;
        bool xtest = false;
        bool xinput = false;
    };
    XServer xServer();
    dbus::Connection* session();

    std::shared_ptr<XConnection> x_;
    std::optional<XServer> xServer_;  // extensions never change while the server runs
    std::unique_ptr<dbus::Connection> session_;
    bool lastAccessibilityAnswer_ = false;
    bool lastBusUp_ = true;
    std::string grantedBus_;     // the accessibility bus last seen switched on
    std::string switchedOnBus_;  // the one bus switched on again after a restart
};

}  // namespace tekstush
