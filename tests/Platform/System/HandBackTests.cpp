// Giving the keyboard back to the window the user was in, and typing, when no window manager runs.

#include "Platform/Linux/EwmhActivationHandBack.h"
#include "Platform/Linux/X11ActiveWindow.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XSecureInput.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace tekstush {
namespace {

// An X server of the test's own, with no window manager on it.
struct BareXServer {
    pid_t pid = -1;
    std::string display;
    BareXServer() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 3);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
            ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24",
                    nullptr);
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&p, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) display = ":" + number;
    }
    // The program's connection to it; the session's display stays the test's.
    std::shared_ptr<XConnection> connect() const {
        const std::string sessionDisplay = std::getenv("DISPLAY");
        ::setenv("DISPLAY", display.c_str(), 1);
        auto x = XConnection::open();
        ::setenv("DISPLAY", sessionDisplay.c_str(), 1);
        return x;
    }
    ~BareXServer() {
        if (pid > 0) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
    }
};

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

xcb_window_t focus(xcb_connection_t* c) {
    auto* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t window = r ? r->focus : XCB_NONE;
    std::free(r);
    return window;
}

// No window manager, or one that ended and left its properties on the root: nobody answers the request
// to activate a window, so without the focus given back directly the keys would reach no window.
TEST(EwmhActivationHandBack, GivesTheFocusBackWithoutAWindowManager) {
    TEKSTUSH_REQUIRE_X_SESSION();
    for (const bool leftByAnEndedManager : {false, true}) {
        SCOPED_TRACE(leftByAnEndedManager);
        BareXServer server;
        ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
        const auto x = server.connect();
        ASSERT_TRUE(x && x->isConnected());

        xcb_connection_t* c = xcb_connect(server.display.c_str(), nullptr);
        auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        auto window = [&] {
            const xcb_window_t w = xcb_generate_id(c);
            xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 100, 100, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
            xcb_map_window(c, w);
            return w;
        };
        const xcb_window_t users = window(), ours = window();
        if (leftByAnEndedManager) {
            const xcb_window_t gone = xcb_generate_id(c);  // never created
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, intern(c, "_NET_SUPPORTING_WM_CHECK"),
                                XCB_ATOM_WINDOW, 32, 1, &gone);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, intern(c, "_NET_ACTIVE_WINDOW"),
                                XCB_ATOM_WINDOW, 32, 1, &users);
        }
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, users, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

        EwmhActivationHandBack handBack(x);
        handBack.noteActiveWindow();
        EXPECT_EQ(handBack.noted(), users);
        // Our window takes the keyboard and closes; the focus falls back to the root.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, ours, XCB_CURRENT_TIME);
        xcb_unmap_window(c, ours);
        ASSERT_NE(focus(c), users);
        handBack.handBack();
        EXPECT_TRUE(testing::eventually([&] { return focus(c) == users; }, std::chrono::seconds(2)));
        xcb_disconnect(c);
    }
}

// With no window manager the application in front is the one whose top-level window the keys go to: the
// focused window's, or the one under the pointer while the focus is on the root.
TEST(X11ActiveWindow, WithoutAWindowManagerItIsTheTopLevelTheKeysGoTo) {
    TEKSTUSH_REQUIRE_X_SESSION();
    BareXServer server;
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    xcb_connection_t* c = xcb_connect(server.display.c_str(), nullptr);
    auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const auto window = [&](xcb_window_t parent, std::int16_t x) {
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, parent, x, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        xcb_map_window(c, w);
        return w;
    };
    const xcb_window_t left = window(screen->root, 0), right = window(screen->root, 200);
    const xcb_window_t inner = window(left, 10);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, inner, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_EQ(activeWindow(c, screen->root, ewmhAtoms(c)), left);

    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    xcb_warp_pointer(c, XCB_NONE, screen->root, 0, 0, 0, 0, 250, 50);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_EQ(activeWindow(c, screen->root, ewmhAtoms(c)), right);
    xcb_warp_pointer(c, XCB_NONE, screen->root, 0, 0, 0, 0, 500, 400);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_EQ(activeWindow(c, screen->root, ewmhAtoms(c)), 0u);
    xcb_disconnect(c);
}

// With no window manager nothing says which application the keys go to (a terminal, a password prompt):
// typing counts as private. A manager's check property counts only while its window names itself.
TEST(XSecureInput, TypingIsLeftAloneWithoutAWindowManager) {
    TEKSTUSH_REQUIRE_X_SESSION();
    BareXServer server;
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    const auto x = server.connect();
    ASSERT_TRUE(x && x->isConnected());
    XSecureInput secure(x, nullptr);
    EXPECT_TRUE(secure.isTypingPrivate(false));
    EXPECT_TRUE(secure.isTypingPrivate(true));
    EXPECT_FALSE(secure.isEnabled()) << "no password field is claimed";

    xcb_connection_t* c = xcb_connect(server.display.c_str(), nullptr);
    auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t check = intern(c, "_NET_SUPPORTING_WM_CHECK");
    const xcb_window_t gone = xcb_generate_id(c);  // never created: a manager that ended
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, check, XCB_ATOM_WINDOW, 32, 1, &gone);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_TRUE(secure.isTypingPrivate(false));

    const xcb_window_t manager = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, manager, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, manager, check, XCB_ATOM_WINDOW, 32, 1, &manager);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, check, XCB_ATOM_WINDOW, 32, 1, &manager);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_FALSE(secure.isTypingPrivate(false));
    xcb_disconnect(c);
}

}  // namespace
}  // namespace tekstush
