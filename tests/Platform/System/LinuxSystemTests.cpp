#include "Platform/Linux/LinuxSystemPermissions.h"
#include "Platform/Linux/QtScreens.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/X11/XSession.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace tekstush {
namespace {

using namespace std::chrono_literals;

void setAccessibilityEnabled(bool on) {
    testing::run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                  "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                  std::string("variant:boolean:") + (on ? "true" : "false")});
}

TEST(LinuxSystemPermissions, FollowTheSession) {
    TEKSTUSH_REQUIRE_X_SESSION();
    LinuxSystemPermissions permissions(XConnection::open());
    EXPECT_TRUE(permissions.isScreenRecordingGranted());
    EXPECT_TRUE(permissions.isInputMonitoringGranted());
    EXPECT_FALSE(permissions.currentRequirement());

    // Accessibility is granted once the session's accessibility is on; asking switches it on.
    setAccessibilityEnabled(false);
    EXPECT_FALSE(permissions.isAccessibilityTrusted());
    permissions.requestAccessibility();
    EXPECT_TRUE(permissions.isAccessibilityTrusted());
    setAccessibilityEnabled(false);

    auto reset = permissions.resetAccessibility("ru.tekstush.app");
    ASSERT_FALSE(reset);
    EXPECT_FALSE(reset.error().message.empty());
}

// The process that answers for the session's accessibility bus.
pid_t accessibilityBusLauncher() {
    const auto reply = testing::run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                                     "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:org.a11y.Bus"});
    const auto at = reply.output.find("uint32 ");
    return at == std::string::npos ? 0 : static_cast<pid_t>(std::stol(reply.output.substr(at + 7)));
}

// Under load the launcher can answer late; a late answer is no answer, and the permission checked every
// 1.5 s must not flap off (stopping every tap) because of one.
TEST(LinuxSystemPermissions, ALauncherThatAnswersLateTakesNothingBack) {
    TEKSTUSH_REQUIRE_X_SESSION();
    LinuxSystemPermissions permissions(XConnection::open());
    permissions.requestAccessibility();
    ASSERT_TRUE(permissions.isAccessibilityTrusted());
    const pid_t launcher = accessibilityBusLauncher();
    ASSERT_GT(launcher, 0);
    struct Resume {
        pid_t pid;
        ~Resume() { kill(pid, SIGCONT); }
    };
    {
        ASSERT_EQ(kill(launcher, SIGSTOP), 0);
        Resume resume{launcher};
        EXPECT_TRUE(permissions.isAccessibilityTrusted());
    }
    // An answer still counts.
    setAccessibilityEnabled(false);
    EXPECT_FALSE(permissions.isAccessibilityTrusted());
    permissions.requestAccessibility();
    EXPECT_TRUE(permissions.isAccessibilityTrusted());
}

// A launcher that ends (a crash, a desktop restarting it) is started again by the next caller with the
// session's stored switch, which may be off: accessibility comes back on, but a switch turned off on the new
// bus afterwards stands.
TEST(LinuxSystemPermissions, ABusStartedAgainWithAccessibilityOffIsSwitchedOn) {
    TEKSTUSH_REQUIRE_X_SESSION();
    LinuxSystemPermissions permissions(XConnection::open());
    permissions.requestAccessibility();
    ASSERT_TRUE(permissions.isAccessibilityTrusted());
    const pid_t launcher = accessibilityBusLauncher();
    ASSERT_GT(launcher, 0);
    ASSERT_EQ(kill(launcher, SIGKILL), 0);
    ASSERT_TRUE(testing::eventually([&] { return accessibilityBusLauncher() != launcher; }, 10s));
    // Asking for the address starts a launcher anew.
    testing::run(
        {"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"});
    ASSERT_GT(accessibilityBusLauncher(), 0);
    setAccessibilityEnabled(false);

    EXPECT_TRUE(permissions.isAccessibilityTrusted());
    setAccessibilityEnabled(false);
    EXPECT_FALSE(permissions.isAccessibilityTrusted());
    EXPECT_FALSE(permissions.isAccessibilityTrusted());
    permissions.requestAccessibility();
    EXPECT_TRUE(permissions.isAccessibilityTrusted());
}

TEST(LinuxSystemPermissions, RelaunchStartsAfterTheOldProcessEnds) {
    const auto log = std::filesystem::temp_directory_path() / ("tekstush-relaunch-" + std::to_string(getpid()));
    std::filesystem::remove(log);
    // The helper's own output is not captured: the relaunched instance would hold the pipe.
    auto first = testing::run({TEKSTUSH_RELAUNCH_HELPER, log.string()}, {}, false);
    EXPECT_EQ(first.status, 0);
    auto read = [&] {
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_TRUE(testing::eventually([&] { return read().find("second") != std::string::npos; }, 10s));
    EXPECT_EQ(read(), "first\nexiting\nsecond\n");
    std::filesystem::remove(log);
}

struct QtScreensTest : ::testing::Test {
    static void SetUpTestSuite() {
        if (!testing::hasXSession()) return;
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        app = new QGuiApplication(argc, argv);
    }
    void SetUp() override { TEKSTUSH_REQUIRE_X_SESSION(); }
    static inline QGuiApplication* app = nullptr;
};

TEST_F(QtScreensTest, PanelSpaceOfTheSessionScreen) {
    QtScreens screens;
    auto all = screens.screens();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].frame, (Rect{0, 0, 1280, 1024}));  // the session's Xvfb screen
    EXPECT_EQ(screens.mainScreen(), all[0]);
    EXPECT_EQ(QtScreens::primaryOrigin(), (Point{0, 0}));

    // Root (10, 20) is 20 below the top: 1004 above the bottom.
    EXPECT_EQ(QtScreens::cocoaRect(QRect(10, 20, 100, 50)), (Rect{10, 954, 100, 50}));
    EXPECT_EQ(QtScreens::rootRect({10, 954, 100, 50}), QRect(10, 20, 100, 50));
    EXPECT_EQ(QtScreens::cocoaPoint(QPoint(0, 0)), (Point{0, 1024}));

    ASSERT_EQ(testing::run({"xdotool", "mousemove", "100", "200"}).status, 0);
    EXPECT_TRUE(testing::eventually([&] { return screens.pointerLocation() == Point{100, 824}; }, 2s));
}

}  // namespace
}  // namespace tekstush
