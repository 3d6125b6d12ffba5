/*
 * Polls the privacy permissions into the runtime state and performs the reset and relaunch.
 * `refresh` does the reading, and the timer merely repeats it. The signature is stored when trust
 * is gained and compared while trust is absent, which is how a grant belonging to an earlier
 * signature is noticed.
 */
#include "Core/System/Permissions.h"

#include "Core/Foundation/Log.h"
#include "Platform/Defaults.h"

namespace tekstush {

TrustedSignatureStore TrustedSignatureStore::inMemory() {
    // Both functions hold the same shared value, so copies of the store also see each other's
    // writes.
    auto stored = std::make_shared<std::optional<std::string>>();
    return {[stored] { return *stored; }, [stored](const std::string& text) { *stored = text; }};
}

TrustedSignatureStore TrustedSignatureStore::inDefaults(Defaults& defaults) {
    // A value of another type under the key reads as nothing stored.
    return {[&defaults] { return defaults.stringForKey(Permissions::lastTrustedRequirementKey); },
            [&defaults](const std::string& text) { defaults.set(Permissions::lastTrustedRequirementKey, text); }};
}

namespace Permissions {

bool isPermissionLikelyStale(bool isTrusted, const std::optional<std::string>& current,
                             const TrustedSignatureStore& store) {
    if (isTrusted || !current) return false;
    const auto stored = store.lastTrustedRequirement();
    // With "A" stored and "B" current, an untrusted run is likely stale; with nothing stored there
    // was no earlier grant to go stale.
    return stored && *stored != *current;
}

void rememberTrustedSignature(const std::optional<std::string>& current, const TrustedSignatureStore& store) {
    if (!current) return;
    if (store.lastTrustedRequirement() != current) store.setLastTrustedRequirement(*current);
}

void relaunch(SystemPermissions& system, const std::function<void()>& terminate) {
    if (auto started = system.startRelauncher(); !started) {
        Log::app.error("Relaunch failed: {}", started.error().message);
        return;
    }
    if (terminate) terminate();
}

}  // namespace Permissions

PermissionMonitor::PermissionMonitor(AppState& state, SystemPermissions& system, TrustedSignatureStore store,
                                     std::shared_ptr<TaskQueue> mainQueue)
    : state_(state), system_(system), store_(std::move(store)), queue_(std::move(mainQueue)) {}

PermissionMonitor::~PermissionMonitor() {
    stop();
}

void PermissionMonitor::refresh() {
    const bool trusted = system_.isAccessibilityTrusted();
    // The old value must be read before the new one is set, because the steps below act on the
    // change between them.
    const bool wasTrusted = state_.isAccessibilityTrusted.peek();
    state_.isAccessibilityTrusted.set(trusted);
    const auto requirement = system_.currentRequirement();
    state_.isPermissionLikelyStale.set(Permissions::isPermissionLikelyStale(trusted, requirement, store_));
    state_.isInputMonitoringGranted.set(system_.isInputMonitoringGranted());
    state_.isScreenRecordingGranted.set(system_.isScreenRecordingGranted());
    // Gaining trust settles an earlier reset, so its notice and error are cleared here and not on
    // every trusted poll.
    if (trusted && !wasTrusted) {
        Permissions::rememberTrustedSignature(requirement, store_);
        state_.didResetPermission.set(false);
        state_.permissionResetError.set(std::nullopt);
    }
    if (!trusted && wasTrusted) Log::app.notice("Accessibility permission revoked");
    if (onRefresh) onRefresh();
}

// The first poll comes one interval later; a caller that needs the state at once calls `refresh`
// itself.
void PermissionMonitor::start() {
    if (timer_) return;
    schedule();
}

void PermissionMonitor::schedule() {
    // The task holds only a weak reference, so a waiting timer does not keep the monitor alive.
    // This needs the monitor to be owned by a `shared_ptr`; otherwise the lock fails and polling
    // never happens.
    timer_ = queue_->postAfter(interval, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self || !self->timer_) return;
        self->timer_.reset();
        self->schedule();  // re-armed first, so that a refresh that stops the monitor stays stopped
        self->refresh();
    });
}

void PermissionMonitor::stop() {
    if (!timer_) return;
    queue_->cancel(*timer_);
    timer_.reset();
}

void PermissionMonitor::resetAccessibility() {
    if (auto reset = system_.resetAccessibility(Permissions::bundleIdentifier); !reset) {
        Log::app.error("Accessibility permission reset failed: {}", reset.error().message);
        state_.permissionResetError.set(reset.error().message);
        return;
    }
    Log::app.notice("Accessibility permission reset");
    state_.permissionResetError.set(std::nullopt);
    // Set before `refresh`, which clears it again if that poll finds trust newly gained.
    state_.didResetPermission.set(true);
    system_.requestAccessibility();
    refresh();
}

}  // namespace tekstush
