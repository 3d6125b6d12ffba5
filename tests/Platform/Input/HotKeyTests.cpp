#include "Core/HotKeys/Control/HotKeyController.h"
#include "Core/System/KeyboardSimulator.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XTestKeyPoster.h"
#include "Platform/Linux/XTypingProtocol.h"
#include "Platform/Linux/XcbHotKeyRegistrar.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <atomic>
#include <thread>

namespace tekstush {
namespace {

using testing::eventually;
using testing::run;

constexpr std::uint64_t superAlt = HotKeyModifiers::super | HotKeyModifiers::alt;

void press(const std::string& keys) {
    ASSERT_EQ(run({"xdotool", "key", "--clearmodifiers", keys}).status, 0);
}

// Another client holding a combination, as a desktop's own shortcut would.
class OtherClientGrab {
public:
    OtherClientGrab(std::uint8_t keycode, std::uint16_t state) : keycode_(keycode), state_(state) {
        connection_ = xcb_connect(nullptr, nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        std::free(xcb_request_check(connection_, xcb_grab_key_checked(connection_, 1, root_, state, keycode,
                                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    }
    ~OtherClientGrab() { xcb_disconnect(connection_); }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::uint8_t keycode_;
    std::uint16_t state_;
};

class HotKeysX11 : public ::testing::Test {
protected:
    void SetUp() override { TEKSTUSH_REQUIRE_X_SESSION(); }

    // Runs the main queue until `condition` holds.
    template <class Condition>
    bool until(Condition condition) {
        return eventually([&] {
            queue->runUntilIdle();
            return condition();
        });
    }
    // Runs the main queue a little longer to see that nothing more arrives.
    void settle() {
        for (int i = 0; i < 20; ++i) {
            queue->runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>();
    std::shared_ptr<XConnection> x = XConnection::open();
};

TEST_F(HotKeysX11, PressesArriveOncePerPressWithLocksAndRepeats) {
    auto registrar = std::make_shared<XcbHotKeyRegistrar>(x, queue);
    std::vector<std::uint32_t> pressed;
    std::thread::id pressThread;
    registrar->setPressHandler([&](std::uint32_t id) {
        pressed.push_back(id);
        pressThread = std::this_thread::get_id();
    });
    ASSERT_TRUE(registrar->registerHotKey(7, 9, superAlt));                                        // Super+Alt+V
    ASSERT_TRUE(registrar->registerHotKey(8, 8, HotKeyModifiers::ctrl | HotKeyModifiers::shift));  // Ctrl+Shift+C
    // Our own second registration of a combination is refused, not silently merged.
    EXPECT_EQ(registrar->registerHotKey(9, 9, superAlt).error().status, HotKeyRegistrarFailure::alreadyInUseStatus);
    EXPECT_EQ(registrar->registerHotKey(10, 0xFFFF, superAlt).error().status, HotKeyRegistrarFailure::noSuchKeyStatus);

    press("super+alt+v");
    press("ctrl+shift+c");
    ASSERT_TRUE(until([&] { return pressed.size() == 2; }));
    EXPECT_EQ(pressed, (std::vector<std::uint32_t>{7, 8}));
    EXPECT_EQ(pressThread, std::this_thread::get_id());

    // Caps Lock and Num Lock do not hide the key.
    press("Caps_Lock");
    press("Num_Lock");
    press("super+alt+v");
    press("Caps_Lock");
    press("Num_Lock");
    ASSERT_TRUE(until([&] { return pressed.size() == 3; }));

    // A held key repeating gives one press.
    ASSERT_EQ(
        run({"xdotool", "keydown", "super+alt+v", "keydown", "v", "keydown", "v", "keyup", "v", "keyup", "super+alt"})
            .status,
        0);
    ASSERT_TRUE(until([&] { return pressed.size() == 4; }));
    settle();
    EXPECT_EQ(pressed.size(), 4u);

    // Other modifiers are another combination; an unregistered one is not delivered.
    press("super+alt+shift+v");
    registrar->unregisterHotKey(7);
    registrar->unregisterHotKey(7);
    press("super+alt+v");
    settle();
    EXPECT_EQ(pressed.size(), 4u);
    // The combination is free again.
    EXPECT_TRUE(registrar->registerHotKey(11, 9, superAlt));
}

// While a hot key is held the keyboard belongs to its grab: keys posted then (a paste's Ctrl+V)
// would come back to us, and the hot key would never be heard again.
TEST_F(HotKeysX11, PostedKeysWaitForTheHeldHotKey) {
    auto registrar = std::make_shared<XcbHotKeyRegistrar>(x, queue);
    std::vector<std::uint32_t> pressed;
    registrar->setPressHandler([&](std::uint32_t id) { pressed.push_back(id); });
    ASSERT_TRUE(registrar->registerHotKey(7, 9, superAlt));  // Super+Alt+V
    XTestKeyPoster poster(std::make_shared<XTypingProtocol>(x));

    ASSERT_EQ(run({"xdotool", "keydown", "super+alt+v"}).status, 0);
    ASSERT_TRUE(until([&] { return pressed.size() == 1; }));
    std::atomic<bool> posted = false;
    std::thread paste([&] {
        poster.post(KeyboardSimulator::commandKeyPress(9));  // Ctrl+V
        posted = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(posted);
    ASSERT_EQ(run({"xdotool", "keyup", "v", "keyup", "super+alt"}).status, 0);
    paste.join();
    EXPECT_TRUE(posted);

    press("super+alt+v");
    ASSERT_TRUE(until([&] { return pressed.size() == 2; }));
    settle();
    EXPECT_EQ(pressed.size(), 2u);
}

TEST_F(HotKeysX11, RoleHotKeysFromThePreferences) {
    OtherClientGrab taken(43, XCB_MOD_MASK_4 | XCB_MOD_MASK_1);  // Super+Alt+H, held by someone else
    auto defaults = std::make_shared<FakeDefaults>();
    defaults->seed("screenTextEnabled", DefaultsValue(true));
    auto settings = std::make_shared<AppSettings>(defaults);
    auto state = std::make_shared<AppState>();
    auto center = HotKeyCenter::make(std::make_shared<XcbHotKeyRegistrar>(x, queue));
    auto controller = HotKeyController::make(settings, state, center, queue);
    std::vector<std::string> pressed;
    controller->handlers.paste = [&] { pressed.push_back("paste"); };
    controller->handlers.cycler = [&](const HotKey& key) { pressed.push_back("cycler " + key.rawValue()); };
    controller->handlers.history = [&] { pressed.push_back("history"); };
    controller->handlers.screenText = [&] { pressed.push_back("screenText"); };
    controller->handlers.layoutSwitch = [&] { pressed.push_back("layoutSwitch"); };
    controller->start();

    EXPECT_EQ(state->hotKeyErrors.peek(),
              (std::map<HotKeyRole, std::string>{{HotKeyRole::history, "Сочетание уже занято другим приложением"}}));
    for (const char* keys : {"super+alt+v", "super+alt+c", "super+alt+h", "super+alt+t", "super+alt+l"}) press(keys);
    ASSERT_TRUE(until([&] { return pressed.size() == 4; }));
    EXPECT_EQ(pressed, (std::vector<std::string>{"paste", "cycler 8:3", "screenText", "layoutSwitch"}));

    // A changed preference re-registers: the new combination works, the old one is free.
    settings->pasteHotKey.set(HotKey{9, {HotKeyModifiers::ctrl | HotKeyModifiers::alt}});
    queue->runUntilIdle();
    pressed.clear();
    press("super+alt+v");
    press("ctrl+alt+v");
    ASSERT_TRUE(until([&] { return !pressed.empty(); }));
    settle();
    EXPECT_EQ(pressed, (std::vector<std::string>{"paste"}));

    // Paused: nothing is held; resumed: everything works again.
    controller->setPaused(true);
    pressed.clear();
    press("ctrl+alt+v");
    settle();
    EXPECT_TRUE(pressed.empty());
    controller->setPaused(false);
    press("ctrl+alt+v");
    ASSERT_TRUE(until([&] { return pressed.size() == 1; }));

    controller->stop();
}

}  // namespace
}  // namespace tekstush
