#pragma once
// The three privacy permissions, polled every 1.5 seconds into the runtime state, and the repairs the
// permissions page offers: the stale-signature check, the reset and the relaunch. Main thread.

#include "Core/App/AppState.h"
#include "Core/App/Controls/PermissionsControl.h"
#include "Core/Foundation/Error.h"
#include "Core/Foundation/Queue.h"
#include "Platform/SystemPermissions.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tekstush {

class Defaults;

// Where the signature of the last trusted run is kept (the preference `lastTrustedRequirement`).
struct TrustedSignatureStore {
    std::function<std::optional<std::string>()> lastTrustedRequirement;
    std::function<void(const std::string&)> setLastTrustedRequirement;

    // Kept in memory only, for tests and for a system without signatures.
    static TrustedSignatureStore inMemory();
    // Kept under `lastTrustedRequirement` in the preferences, which must outlive the store.
    static TrustedSignatureStore inDefaults(Defaults& defaults);
};

namespace Permissions {

inline constexpr const char* lastTrustedRequirementKey = "lastTrustedRequirement";
inline constexpr const char* bundleIdentifier = "ru.tekstush.app";

// True only when untrusted while an earlier, different signature was trusted.
bool isPermissionLikelyStale(bool isTrusted, const std::optional<std::string>& currentRequirement,
                             const TrustedSignatureStore& store);
void rememberTrustedSignature(const std::optional<std::string>& currentRequirement, const TrustedSignatureStore& store);

// Starts the relauncher, then `terminate`s; when it cannot start, logs and keeps running.
void relaunch(SystemPermissions& system, const std::function<void()>& terminate);

}  // namespace Permissions

class PermissionMonitor final : public PermissionsControl, public std::enable_shared_from_this<PermissionMonitor> {
public:
    static constexpr double interval = 1.5;

    PermissionMonitor(AppState& state, SystemPermissions& system, TrustedSignatureStore store,
                      std::shared_ptr<TaskQueue> mainQueue);
    ~PermissionMonitor() override;
    PermissionMonitor(const PermissionMonitor&) = delete;
    PermissionMonitor& operator=(const PermissionMonitor&) = delete;

    // Called at the end of every refresh.
    std::function<void()> onRefresh;
    void setOnRefresh(std::function<void()> f) override { onRefresh = std::move(f); }

    // One poll; every state field is written only when it changes.
    void refresh() override;
    // The repeating timer; a second start keeps the one timer.
    void start() override;
    void stop() override;
    bool isRunning() const { return timer_.has_value(); }
    // The user's reset from the permissions page.
    void resetAccessibility() override;

private:
    void schedule();

    AppState& state_;
    SystemPermissions& system_;
    TrustedSignatureStore store_;
    std::shared_ptr<TaskQueue> queue_;
    std::optional<TaskID> timer_;
};

}  // namespace tekstush
