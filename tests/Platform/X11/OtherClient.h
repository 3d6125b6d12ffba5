#pragma once
// A second client on the session's display, trying to take what the program may hold: the whole keyboard,
// as a screen locker would, or a combination, as a desktop's own shortcut would.

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace tekstush::testing {

class OtherClient {
public:
    OtherClient();
    ~OtherClient();
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    // Whether the whole keyboard is free to take; a granted grab is given back at once.
    bool canGrabKeyboard();
    // Whether Super+Alt with the key typing `letter` is free: someone else's grab refuses ours.
    bool canGrabSuperAlt(char letter);
    bool canGrab(xcb_keysym_t keysym, std::uint16_t modifiers);
    // Whether the mouse button is free with any modifiers, as a desktop's own click binding would take it.
    bool canGrabButton(std::uint8_t button);
    // Destroys a window of another client's, as a misbehaving client or `xkill`'s kin can.
    void destroyWindow(xcb_window_t window);
    // Whether the window exists and is mapped where the user sees it.
    bool isViewable(xcb_window_t window);
    // A window of this client's at a place of its own choosing (no window manager moves it), shown and
    // listening for mouse presses; gone with the client.
    xcb_window_t showWindow(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height);
    // Whether a mouse press reached `window` since the last call; reads what has arrived without waiting.
    bool tookButtonPress(xcb_window_t window);

private:
    std::optional<xcb_keycode_t> keycodeOf(xcb_keysym_t keysym);

    xcb_connection_t* connection_;
    xcb_window_t root_;
};

}  // namespace tekstush::testing
