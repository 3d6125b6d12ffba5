// Secure input on X: another client's keyboard grab and a focused password field.

#include "Core/Foundation/Queue.h"
#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Linux/AccessibilityBusFlags.h"
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XSecureInput.h"
#include "Platform/Linux/XcbHotKeyRegistrar.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tekstush {
namespace {

using namespace std::chrono_literals;

// Another client with a mapped window of its own that it can focus and grab the keyboard for.
struct OtherClient {
    OtherClient() {
        c = xcb_connect(nullptr, nullptr);
        auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window = xcb_generate_id(c);
        const std::uint32_t values[] = {1, XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_KEY_PRESS};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(c, window);
        sync();
    }
    ~OtherClient() { xcb_disconnect(c); }
    void sync() { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
    bool grab() {
        auto* reply = xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
        const bool granted = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        free(reply);
        return granted;
    }
    void ungrab() {
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        sync();
    }
    void focus() {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        sync();
    }
    void namePID(std::uint32_t pid) {
        auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
        free(atom);
        sync();
    }
    // The kinds of the events received since the last call.
    std::vector<std::uint8_t> events() {
        sync();
        std::vector<std::uint8_t> kinds;
        while (auto* e = xcb_poll_for_event(c)) {
            kinds.push_back(e->response_type & 0x7f);
            free(e);
        }
        return kinds;
    }

    xcb_connection_t* c;
    xcb_window_t window;
};

TEST(XSecureInput, AnotherClientsKeyboardGrab) {
    TEKSTUSH_REQUIRE_X_SESSION();
    XSecureInput secure(XConnection::open(), nullptr);
    OtherClient other;
    EXPECT_EQ(secure.isKeyboardGrabbedByAnotherClient(), false);
    EXPECT_FALSE(secure.isEnabled());

    ASSERT_TRUE(other.grab());
    EXPECT_EQ(secure.isKeyboardGrabbedByAnotherClient(), true);
    EXPECT_TRUE(secure.isEnabled());
    other.ungrab();
    EXPECT_EQ(secure.isKeyboardGrabbedByAnotherClient(), false);

    // The probe never takes the keyboard: the focused window sees no focus change, and a key typed
    // meanwhile still reaches it.
    other.focus();
    other.events();
    for (int i = 0; i < 50; ++i) EXPECT_EQ(secure.isKeyboardGrabbedByAnotherClient(), false);
    EXPECT_EQ(other.events(), std::vector<std::uint8_t>{});
    ASSERT_EQ(testing::run({"xdotool", "key", "a"}).status, 0);
    for (int i = 0; i < 20; ++i) secure.isKeyboardGrabbedByAnotherClient();
    std::vector<std::uint8_t> heard;
    EXPECT_TRUE(testing::eventually([&] {
        for (auto kind : other.events()) heard.push_back(kind);
        return std::ranges::count(heard, std::uint8_t{XCB_KEY_PRESS}) == 1;
    }));
    EXPECT_EQ(std::ranges::count(heard, std::uint8_t{XCB_FOCUS_OUT}), 0);
}

// While our own hot key holds the keyboard, no other client holds it: the field in front can be read
// (the layout hot key converts a selection made with the keyboard), while keys typed meanwhile go to the
// grab and are nobody's typing.
TEST(XSecureInput, OurOwnHeldHotKey) {
    TEKSTUSH_REQUIRE_X_SESSION();
    const auto x = XConnection::open();
    auto queue = std::make_shared<ManualQueue>();
    XcbHotKeyRegistrar registrar(x, queue);
    int pressed = 0;
    registrar.setPressHandler([&](std::uint32_t) { ++pressed; });
    ASSERT_TRUE(registrar.registerHotKey(1, 9, 1 | 2));  // control and option: Super+Alt+V
    XSecureInput secure(x, nullptr);
    EXPECT_EQ(secure.isKeyboardGrabbedByAnotherClient(), false);

    ASSERT_EQ(testing::run({"xdotool", "keydown", "super+alt+v"}).status, 0);
    ASSERT_TRUE(testing::eventually([&] {
        queue->runUntilIdle();
        return pressed == 1;
    }));
    EXPECT_EQ(secure.isKeyboardGrabbedByAnotherClient(), false);
    EXPECT_FALSE(secure.isEnabled());
    EXPECT_TRUE(secure.isTypingPrivate(false));
    EXPECT_TRUE(secure.isTypingPrivate(true));
    ASSERT_EQ(testing::run({"xdotool", "keyup", "v", "keyup", "super+alt"}).status, 0);
    EXPECT_TRUE(testing::eventually([&] { return !secure.isTypingPrivate(false); }));
}

TEST(XSecureInput, FocusedPasswordField) {
    TEKSTUSH_REQUIRE_X_SESSION();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    auto queue = std::make_shared<ManualQueue>();
    auto ax = std::make_shared<AtSpiAccessibility>(queue);
    XSecureInput secure(XConnection::open(), ax);
    testing::Driven client({TEKSTUSH_ACCESSIBILITY_CLIENT});
    ASSERT_EQ(client.readLine(10s), "ready");
    ASSERT_TRUE(testing::eventually([&] { return ax->focusedApplicationPID(1.0) == client.pid(); }, 10s));
    EXPECT_FALSE(secure.isEnabled());
    EXPECT_FALSE(secure.isEnabledWhileHoldingKey());
    ASSERT_EQ(client.command("focus password"), "ok");
    EXPECT_TRUE(testing::eventually([&] { return secure.isEnabled(); }));
    ASSERT_EQ(client.command("focus editor"), "ok");
    EXPECT_TRUE(testing::eventually([&] { return !secure.isEnabled(); }));

    // A held key's question reuses the last answer only until the application announces the focus
    // change, well before that answer would run out by itself.
    EXPECT_FALSE(secure.isEnabledWhileHoldingKey());
    ASSERT_EQ(client.command("focus password"), "ok");
    EXPECT_TRUE(testing::eventually([&] { return secure.isEnabledWhileHoldingKey(); }, 700ms));
    ASSERT_EQ(client.command("focus editor"), "ok");
    EXPECT_TRUE(testing::eventually([&] { return !secure.isEnabledWhileHoldingKey(); }, 700ms));
}

// A typed key, held or not, asks the focused application afresh only once it announced a focus move (or its last
// answer is a second old): a busy application answers late while the keys wait behind the question.
TEST(XSecureInput, TypedKeysAskTheApplicationAgainOnceItAnnouncesAFocusMove) {
    TEKSTUSH_REQUIRE_X_SESSION();
    auto ax = std::make_shared<FakeAccessibility>();
    const auto app = ax->add("/app", {.pid = 42});
    const auto field = ax->add("/field", {.pid = 42, .secure = false});
    const auto password = ax->add("/password", {.pid = 42, .secure = true});
    ax->setApplication(42, app, field);
    ax->setSystemFocus(field, 42);
    ax->announceFocusMove();
    XSecureInput secure(XConnection::open(), ax);
    for (bool held : {false, true}) {
        SCOPED_TRACE(held);
        ax->setSystemFocus(field, 42);
        ax->announceFocusMove();
        EXPECT_FALSE(secure.isTypingPrivate(held));
        ax->setSystemFocus(password, 42);
        EXPECT_FALSE(secure.isTypingPrivate(held)) << "the application was asked again without a focus move";
        ax->announceFocusMove();
        EXPECT_TRUE(secure.isTypingPrivate(held));
    }
}

// A browser whose pages are off the bus shows no focused element: its password field cannot be told
// from its other fields, so the keys typed there count as private, while a selection there is still read.
TEST(XSecureInput, FieldsOfAnApplicationThatHidesThem) {
    TEKSTUSH_REQUIRE_X_SESSION();
    struct Case {
        const char* name;
        std::optional<bool> focusedSecure;  // none: no focused element
        std::optional<bool> hidesContents;
        bool password, typingPrivate;
        std::optional<bool> startedBeforeBus = std::nullopt;
        bool onTheBus = true;
    };
    const Case cases[] = {
        {"password field", true, std::nullopt, true, true},
        {"other field", false, std::nullopt, false, false},
        {"other field of a browser", false, true, false, false},
        {"browser without its pages", std::nullopt, true, false, true},
        {"application without accessibility", std::nullopt, false, false, false},
        {"application that does not say", std::nullopt, std::nullopt, false, false},
        // An application started before a bus that replaced the one it was on stays off the new one.
        {"application off an earlier bus", std::nullopt, std::nullopt, false, true, true, false},
        {"application off the bus started after it", std::nullopt, std::nullopt, false, false, false, false},
        {"application off a bus that cannot say", std::nullopt, std::nullopt, false, false, std::nullopt, false},
        {"application on the bus started before it", std::nullopt, std::nullopt, false, false, true, true},
    };
    const auto x = XConnection::open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ax = std::make_shared<FakeAccessibility>();
        const auto app = ax->add("/app", {.pid = 42});
        std::optional<AXElement> field;
        if (c.focusedSecure) field = ax->add("/field", {.pid = 42, .secure = c.focusedSecure});
        if (c.onTheBus) ax->setApplication(42, app, field);
        ax->setSystemFocus(field, 42);
        if (c.hidesContents) ax->setHidesContents(app, *c.hidesContents);
        if (c.startedBeforeBus) ax->setStartedBeforeBus(42, *c.startedBeforeBus);
        XSecureInput secure(x, ax);
        EXPECT_EQ(secure.isEnabled(), c.password);
        EXPECT_EQ(secure.isEnabledWhileHoldingKey(), c.password);
        EXPECT_EQ(secure.isTypingPrivate(false), c.typingPrivate);
        EXPECT_EQ(secure.isTypingPrivate(true), c.typingPrivate);
    }
}

// An application off the bus shows no focused element and the bus names no process for it: its window
// names it, and started before the bus it may have been on one that ended. One on the bus whose windows
// answered too slowly to be named is listed there all the same, and is no such application: one started
// before the registry that its own start brought up, before the program.
TEST(XSecureInput, FieldOfAnApplicationOffAnEarlierBus) {
    TEKSTUSH_REQUIRE_X_SESSION();
    const auto x = XConnection::open();
    OtherClient other;
    other.namePID(42);
    other.focus();
    struct Case {
        bool before, onTheBus, typingPrivate;
    };
    for (const auto& c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
        SCOPED_TRACE(::testing::Message() << "before " << c.before << ", on the bus " << c.onTheBus);
        auto ax = std::make_shared<FakeAccessibility>();
        ax->setStartedBeforeBus(42, c.before);
        if (c.onTheBus) ax->setApplication(42, ax->add("/app", {.pid = 42}), std::nullopt);
        XSecureInput secure(x, ax);
        EXPECT_FALSE(secure.isEnabled());
        EXPECT_EQ(secure.isTypingPrivate(false), c.typingPrivate);
        EXPECT_EQ(secure.isTypingPrivate(true), c.typingPrivate);
    }
}

// Toolkits follow `IsEnabled`; `ScreenReaderEnabled` is the desktop's screen-reader switch, which the
// launcher stores in the desktop's settings, and GNOME then starts its screen reader.
TEST(AccessibilityBusFlags, SwitchOnTurnsOnTheToolkitsAndLeavesTheScreenReaderOff) {
    TEKSTUSH_REQUIRE_X_SESSION();
    const auto before = AccessibilityBusFlags::read();
    ASSERT_TRUE(before);
    const auto setFlag = [](const char* name, bool value) {
        testing::run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                      "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", std::string("string:") + name,
                      std::string("variant:boolean:") + (value ? "true" : "false")});
    };
    setFlag("ScreenReaderEnabled", false);
    EXPECT_TRUE(AccessibilityBusFlags::switchOn(2.0));  // the first change may start the settings service
    EXPECT_EQ(AccessibilityBusFlags::read(), (AccessibilityBusFlags::Flags{true, false}));
    setFlag("IsEnabled", before->isEnabled);
    setFlag("ScreenReaderEnabled", before->screenReaderEnabled);
    EXPECT_EQ(AccessibilityBusFlags::read(), before);
}

}  // namespace
}  // namespace tekstush
