#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XkbCapsLockSwitch.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <memory>

namespace tekstush {
namespace {

class Keyboard {
public:
    Keyboard() : connection_(xcb_connect(nullptr, nullptr)) {
        std::free(xcb_xkb_use_extension_reply(connection_, xcb_xkb_use_extension(connection_, 1, 0), nullptr));
    }
    ~Keyboard() { xcb_disconnect(connection_); }

    void lock(std::uint8_t mods) {
        xcb_xkb_latch_lock_state(connection_, XCB_XKB_ID_USE_CORE_KBD, 0xFF, mods, 0, 0, 0, 0, 0);
        xcb_aux_sync();
    }
    std::uint8_t lockedMods() {
        const std::unique_ptr<xcb_xkb_get_state_reply_t, decltype(&std::free)> state(
            xcb_xkb_get_state_reply(connection_, xcb_xkb_get_state(connection_, XCB_XKB_ID_USE_CORE_KBD), nullptr),
            &std::free);
        return state ? state->lockedMods : 0xFF;
    }

private:
    void xcb_aux_sync() {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    xcb_connection_t* connection_;
};

TEST(CapsLock, TurnOffAndOnChangeOnlyTheLockModifier) {
    TEKSTUSH_REQUIRE_X_SESSION();
    Keyboard keyboard;
    keyboard.lock(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);  // Caps Lock and Num Lock on
    ASSERT_EQ(keyboard.lockedMods(), XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);

    XkbCapsLockSwitch capsLock(XConnection::open());
    EXPECT_TRUE(capsLock.turnOff());
    EXPECT_EQ(keyboard.lockedMods(), XCB_MOD_MASK_2);
    EXPECT_TRUE(capsLock.turnOff());  // already off: still a success
    EXPECT_TRUE(capsLock.turnOn());
    EXPECT_EQ(keyboard.lockedMods(), XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
    keyboard.lock(0);
}

}  // namespace
}  // namespace tekstush
