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

private:
    std::optional<xcb_keycode_t> keycodeOf(xcb_keysym_t keysym);

    xcb_connection_t* connection_;
    xcb_window_t root_;
};

}  // namespace tekstush::testing
