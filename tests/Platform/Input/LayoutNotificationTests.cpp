/*
 * Drives a real X session and checks that keyboard layout changes reach observers. A second X
 * connection locks a layout group, setxkbmap replaces the layout list, and callbacks count what
 * arrives. Counts are awaited by draining the manual queue inside a polling loop, so the test must
 * keep pumping that queue to see progress.
 */
#include "Core/Foundation/Queue.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XkbInputSourceNotifications.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>
// The XKB header uses explicit as a field name, which is a keyword in C++, so it is renamed for
// this include alone.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <thread>

namespace tekstush {
namespace {

using testing::eventually;
using testing::run;
using N = InputSourceNotification;

void lockGroup(std::uint8_t group) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // XKB requests need the extension negotiated on each new connection first.
    std::free(xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr));
    xcb_xkb_latch_lock_state(connection, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, group, 0, 0, 0);
    // Waiting for any reply proves the server has handled the lock request before the connection
    // closes.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

TEST(LayoutNotificationsX11, SelectedAndEnabledLayoutChanges) {
    TEKSTUSH_REQUIRE_X_SESSION();
    // The first layout in use, whichever an earlier test of the session left: locking the second then changes it.
    ASSERT_TRUE(testing::useKeyboardLayouts("us,ru"));
    auto queue = std::make_shared<ManualQueue>();
    XkbInputSourceNotifications notifications(XConnection::open(), queue);
    int selectedA = 0, selectedB = 0, enabled = 0;
    auto a = notifications.observe(N::selectedKeyboardInputSourceChanged, [&] { ++selectedA; });
    auto b = notifications.observe(N::selectedKeyboardInputSourceChanged, [&] { ++selectedB; });
    auto c = notifications.observe(N::enabledKeyboardInputSourcesChanged, [&] { ++enabled; });
    const auto until = [&](auto condition) {
        return eventually([&] {
            queue->runUntilIdle();
            return condition();
        });
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    lockGroup(1);
    ASSERT_TRUE(until([&] { return selectedA == 1 && selectedB == 1; }));
    EXPECT_EQ(enabled, 0);

    // A released observer hears nothing more.
    b.reset();
    lockGroup(0);
    ASSERT_TRUE(until([&] { return selectedA == 2; }));
    EXPECT_EQ(selectedB, 1);

    ASSERT_EQ(run({"setxkbmap", "-layout", "us,ru,de"}).status, 0);
    // A lower bound, since one setxkbmap run may be reported more than once.
    ASSERT_TRUE(until([&] { return enabled >= 1; }));
    ASSERT_EQ(run({"setxkbmap", "-layout", "us,ru", "-variant", ","}).status, 0);
    const int before = enabled;
    ASSERT_TRUE(until([&] { return enabled > before; }));
}

}  // namespace
}  // namespace tekstush
