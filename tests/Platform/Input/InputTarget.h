/*
 * Opens a private X connection and collects input events from it. Construction returns only after
 * the window is mapped and the server has handled the focus request, so input can be sent straight
 * away. Nothing reads in the background: each accessor first drains the queued events into shared
 * vectors, which are never cleared, so results accumulate over the object's life.
 */
#pragma once
// A window of the test's own, focused and under the pointer, that records the keys and buttons it gets.

#include "Platform/X11/XSession.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace tekstush::testing {

class InputTarget {
public:
    InputTarget() {
        connection_ = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        // Values must follow the order of the mask bits, override-redirect before event mask.
        // Override-redirect keeps a window manager from intercepting the map.
        const std::uint32_t values[] = {1, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                                               XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 600, 600, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(connection_, window_);
        xcb_flush(connection_);
        // Focusing a window that is not yet viewable is an X error, so wait for its MapNotify.
        eventually([&] { return read(), mapped_; });
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
        // The round trip makes the server process the focus change before the constructor returns.
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    ~InputTarget() { xcb_disconnect(connection_); }
    InputTarget(const InputTarget&) = delete;
    InputTarget& operator=(const InputTarget&) = delete;

    // Key presses (X keycodes), button presses and releases (X buttons) seen so far.
    std::vector<int> keys() { return read(), keys_; }
    std::vector<int> buttons() { return read(), buttons_; }
    std::vector<int> releases() { return read(), releases_; }
    // Whether another client could take the pointer now (no grab holds it).
    bool pointerIsFree() {
        // Tests by actually grabbing; a missing reply counts as not free.
        auto* reply =
            xcb_grab_pointer_reply(connection_,
                                   xcb_grab_pointer(connection_, 0, window_, 0, XCB_GRAB_MODE_ASYNC,
                                                    XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                   nullptr);
        const bool free = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        if (free) xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
        // Without the flush the ungrab could stay buffered and this probe would keep holding the
        // pointer.
        xcb_flush(connection_);
        return free;
    }

private:
    void read() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            // Key and button events share one layout, so detail is the keycode or the button
            // number.
            const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
            // The top bit marks events sent by another client: 0x84 becomes 4, a button press.
            switch (event->response_type & 0x7F) {
                case XCB_KEY_PRESS:
                    keys_.push_back(press->detail);
                    break;
                case XCB_BUTTON_PRESS:
                    buttons_.push_back(press->detail);
                    break;
                case XCB_BUTTON_RELEASE:
                    releases_.push_back(press->detail);
                    break;
                case XCB_MAP_NOTIFY:
                    mapped_ = true;
                    break;
            }
            free(event);
        }
    }
    xcb_connection_t* connection_;
    xcb_window_t window_;
    bool mapped_ = false;
    std::vector<int> keys_, buttons_, releases_;
};

}  // namespace tekstush::testing
