/*
 * Runs the permission monitor against fake system answers, a store for the last trusted signature
 * and a queue whose clock the test moves by hand. A refresh copies the answers into the shared
 * state, writing only what changed, remembers the signature when access is granted and then calls
 * onRefresh. Resetting a permission and relaunching the program are checked for both outcomes,
 * since a failure must stop the steps that would follow. Tests that capture the log put the
 * standard sink back afterwards.
 */
#include "Core/Foundation/Log.h"
#include "Core/System/Permissions.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeSystemPermissions.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

TEST(Permissions, Staleness) {
    struct Case {
        const char* name;
        bool trusted;
        std::optional<std::string> stored, current;
        bool stale;
    };
    // Stale needs three things at once: no access now, a remembered signature, and a readable
    // current one that differs from it.
    const Case cases[] = {
        {"first launch ever, untrusted", false, std::nullopt, "A", false},
        {"untrusted under the trusted signature", false, "A", "A", false},
        {"untrusted under another signature", false, "A", "B", true},
        {"trusted under another signature", true, "A", "B", false},
        {"signature unreadable", false, "A", std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto store = TrustedSignatureStore::inMemory();
        if (c.stored) store.setLastTrustedRequirement(*c.stored);
        EXPECT_EQ(Permissions::isPermissionLikelyStale(c.trusted, c.current, store), c.stale) << c.name;
    }
}

TEST(Permissions, SignatureKeptInThePreferences) {
    FakeDefaults defaults;
    auto store = TrustedSignatureStore::inDefaults(defaults);
    EXPECT_FALSE(store.lastTrustedRequirement());
    // A value of the wrong type counts as nothing stored, so it can't make a permission look
    // stale, and the next remembered signature overwrites it.
    defaults.set("lastTrustedRequirement", std::int64_t{3});
    EXPECT_FALSE(store.lastTrustedRequirement());
    EXPECT_FALSE(Permissions::isPermissionLikelyStale(false, "A", store));
    Permissions::rememberTrustedSignature("A", store);
    EXPECT_EQ(defaults.stringForKey("lastTrustedRequirement"), "A");
    EXPECT_TRUE(Permissions::isPermissionLikelyStale(false, "B", store));
}

struct PermissionMonitorTest : ::testing::Test {
    ManualQueue queue;
    // The deleter does nothing because the queue is a member of the fixture. The monitor gets the
    // shared pointer it needs while the test moves the same queue directly.
    std::shared_ptr<ManualQueue> mainQueue = std::shared_ptr<ManualQueue>(&queue, [](auto*) {});
    AppState state;
    FakeSystemPermissions system;
    TrustedSignatureStore store = TrustedSignatureStore::inMemory();
    // Declared after the state, system, store and queue it is built from, since members are
    // initialised in order of declaration.
    std::shared_ptr<PermissionMonitor> monitor = std::make_shared<PermissionMonitor>(state, system, store, mainQueue);
    std::shared_ptr<CapturingLogSink> log = std::make_shared<CapturingLogSink>();
    int refreshes = 0;
    int changes = 0;

    void SetUp() override {
        setLogSink(log);
        monitor->onRefresh = [this] { ++refreshes; };
    }
    // The sink set for a test is global, so without this later tests would log into a sink left
    // over from this one.
    void TearDown() override { setLogSink(std::make_shared<StderrLogSink>()); }

    // Counts the fields the next refresh changes, as observers of each written field hear it.
    int changesOfRefresh() {
        // The counter is shared with the callbacks, so one that fires after this function has
        // returned still has a live integer to add to, and it doesn't disturb the count of a later
        // call.
        auto count = std::make_shared<int>(0);
        // Reading the field with get inside the tracked block is what registers the watch; the
        // assertions elsewhere use peek.
        auto watch = [&](const auto& field) { withObservationTracking([&] { field.get(); }, [count] { ++*count; }); };
        watch(state.isAccessibilityTrusted);
        watch(state.isPermissionLikelyStale);
        watch(state.isInputMonitoringGranted);
        watch(state.isScreenRecordingGranted);
        watch(state.didResetPermission);
        watch(state.permissionResetError);
        monitor->refresh();
        return *count;
    }
};

TEST_F(PermissionMonitorTest, RefreshWritesOnlyRealTransitions) {
    EXPECT_EQ(changesOfRefresh(), 0);  // everything still denied
    EXPECT_EQ(refreshes, 1);

    system.accessibility = true;
    system.screenRecording = true;
    EXPECT_EQ(changesOfRefresh(), 2);
    EXPECT_TRUE(state.isAccessibilityTrusted.peek());
    EXPECT_TRUE(state.isScreenRecordingGranted.peek());
    EXPECT_FALSE(state.isInputMonitoringGranted.peek());

    EXPECT_EQ(changesOfRefresh(), 0);
    // The hook runs on every refresh, three so far, even when no field changed.
    EXPECT_EQ(refreshes, 3);
    EXPECT_FALSE(log->contains("revoked"));

    system.accessibility = false;
    // Only the access field changes: no signature is known here, so the loss doesn't also raise
    // the stale flag.
    EXPECT_EQ(changesOfRefresh(), 1);
    EXPECT_TRUE(log->contains("Accessibility permission revoked"));
    EXPECT_EQ(changesOfRefresh(), 0);
}

TEST_F(PermissionMonitorTest, SignatureIsRememberedOnTheTransitionToTrusted) {
    system.requirement = "A";
    monitor->refresh();
    EXPECT_FALSE(store.lastTrustedRequirement());  // never trusted: nothing to compare with
    EXPECT_FALSE(state.isPermissionLikelyStale.peek());

    system.accessibility = true;
    monitor->refresh();
    // The signature is stored by the refresh that first sees access granted, not by the earlier
    // ones that saw it denied.
    EXPECT_EQ(store.lastTrustedRequirement(), "A");

    // A rebuilt program under signature B loses the grant: likely stale.
    system.accessibility = false;
    system.requirement = "B";
    monitor->refresh();
    EXPECT_TRUE(state.isPermissionLikelyStale.peek());

    system.accessibility = true;
    monitor->refresh();
    EXPECT_FALSE(state.isPermissionLikelyStale.peek());
    // Regaining access replaces A with B, so B is what a later loss is compared with.
    EXPECT_EQ(store.lastTrustedRequirement(), "B");
}

TEST_F(PermissionMonitorTest, WithoutSignaturesNothingIsStoredOrStale) {
    system.accessibility = true;
    monitor->refresh();
    system.accessibility = false;
    monitor->refresh();
    EXPECT_FALSE(store.lastTrustedRequirement());
    EXPECT_FALSE(state.isPermissionLikelyStale.peek());
}

TEST_F(PermissionMonitorTest, FailedResetReportsItsMessageOnly) {
    system.resetResult = failure("Сброс разрешения в этой системе не поддерживается");
    monitor->resetAccessibility();
    EXPECT_EQ(system.lastResetIdentifier, "ru.tekstush.app");
    EXPECT_EQ(state.permissionResetError.peek(), "Сброс разрешения в этой системе не поддерживается");
    EXPECT_FALSE(state.didResetPermission.peek());
    // After a failed reset the user isn't prompted and no refresh runs, so the message is the only
    // change.
    EXPECT_EQ(system.requests, 0);
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(log->contains("reset failed"));
}

TEST_F(PermissionMonitorTest, SuccessfulResetPromptsAndClearsOnceTrusted) {
    // An old error is set first to show that a successful reset clears it.
    state.permissionResetError.set("earlier failure");
    monitor->resetAccessibility();
    EXPECT_FALSE(state.permissionResetError.peek());
    EXPECT_TRUE(state.didResetPermission.peek());
    EXPECT_EQ(system.requests, 1);
    EXPECT_EQ(refreshes, 1);

    monitor->refresh();
    // The flag survives refreshes until one of them finds access granted.
    EXPECT_TRUE(state.didResetPermission.peek());  // not trusted yet

    system.accessibility = true;  // the user grants access
    monitor->refresh();
    EXPECT_FALSE(state.didResetPermission.peek());
}

TEST_F(PermissionMonitorTest, TimerTicksEveryInterval) {
    monitor->start();
    monitor->start();
    EXPECT_TRUE(monitor->isRunning());
    // The interval is 1.5 seconds: nothing at 1.4, the first tick at 1.5, and the second and third
    // at 3.0 and 4.5.
    queue.advance(1.4);
    EXPECT_EQ(refreshes, 0);
    queue.advance(0.1);
    EXPECT_EQ(refreshes, 1);  // one timer, not two
    queue.advance(3.0);
    EXPECT_EQ(refreshes, 3);

    monitor->stop();
    EXPECT_FALSE(monitor->isRunning());
    queue.advance(10);
    EXPECT_EQ(refreshes, 3);

    monitor->start();
    const std::weak_ptr<PermissionMonitor> weak = monitor;
    monitor.reset();
    EXPECT_TRUE(weak.expired()) << "the timer holds the monitor weakly";
    queue.advance(10);
    EXPECT_EQ(refreshes, 3);
}

TEST_F(PermissionMonitorTest, StopFromARefreshStaysStopped) {
    monitor->onRefresh = [this] {
        ++refreshes;
        // Stopping from inside the tick must also prevent the next one from being scheduled. Ten
        // seconds would otherwise hold six ticks.
        monitor->stop();
    };
    monitor->start();
    queue.advance(10);
    EXPECT_EQ(refreshes, 1);
}

TEST(Permissions, Relaunch) {
    auto log = std::make_shared<CapturingLogSink>();
    setLogSink(log);
    FakeSystemPermissions system;
    int terminated = 0;
    Permissions::relaunch(system, [&] { ++terminated; });
    EXPECT_EQ(terminated, 1);

    // The program may terminate only once its successor has been started, so after this failure
    // the count stays at 1 and the program keeps running.
    system.relauncherResult = failure("нет такого файла");
    Permissions::relaunch(system, [&] { ++terminated; });
    EXPECT_EQ(terminated, 1);
    EXPECT_TRUE(log->contains("Relaunch failed"));
    setLogSink(std::make_shared<StderrLogSink>());
}

}  // namespace
}  // namespace tekstush
