/*
 * Plays a separate X client that finds out what is free by trying to take it. The grab probes send
 * a request, read the server's answer and, when granted, release the grab before returning, so a
 * probe leaves nothing held. Key probes first turn a keysym into a keycode through the server's
 * current mapping. Windows are created and watched over the same connection, whose event queue is
 * read only when a test asks about button presses; closing the connection ends the windows made on
 * it.
 */
#include "Platform/X11/OtherClient.h"

#include <cstdlib>

namespace tekstush::testing {

OtherClient::OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {
    // The iterator starts at the first screen, so the grabs and new windows all belong to that
    // screen's root.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

OtherClient::~OtherClient() {
    xcb_disconnect(connection_);
}

bool OtherClient::canGrabKeyboard() {
    auto* reply = xcb_grab_keyboard_reply(
        connection_,
        xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    // No reply at all counts as refused, just like a reply with another status.
    const bool granted = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    // The checked request waits for the server, so the keyboard is really free again when this
    // returns.
    if (granted) std::free(xcb_request_check(connection_, xcb_ungrab_keyboard_checked(connection_, XCB_CURRENT_TIME)));
    return granted;
}

bool OtherClient::canGrabSuperAlt(char letter) {
    // For Latin-1 characters the keysym equals the character code: 'a' is 0x61. Mod1 is Alt and
    // Mod4 is Super in the usual modifier mapping.
    return canGrab(static_cast<xcb_keysym_t>(letter), XCB_MOD_MASK_4 | XCB_MOD_MASK_1);
}

// Tries exactly this modifier set. A keysym no key carries gives false too, so false doesn't prove
// that somebody holds the combination.
bool OtherClient::canGrab(xcb_keysym_t keysym, std::uint16_t modifiers) {
    const auto keycode = keycodeOf(keysym);
    if (!keycode) return false;
    auto* error = xcb_request_check(connection_, xcb_grab_key_checked(connection_, 1, root_, modifiers, *keycode,
                                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const bool free = error == nullptr;
    std::free(error);
    if (free)
        std::free(xcb_request_check(connection_, xcb_ungrab_key_checked(connection_, *keycode, root_, modifiers)));
    return free;
}

bool OtherClient::canGrabButton(std::uint8_t button) {
    auto* error = xcb_request_check(
        connection_, xcb_grab_button_checked(connection_, 0, root_, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                                             XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, button, XCB_MOD_MASK_ANY));
    const bool free = error == nullptr;
    std::free(error);
    if (free)
        std::free(
            xcb_request_check(connection_, xcb_ungrab_button_checked(connection_, button, root_, XCB_MOD_MASK_ANY)));
    return free;
}

void OtherClient::destroyWindow(xcb_window_t window) {
    // Waits until the server has handled the request; an error, as for a window already gone, is
    // dropped.
    std::free(xcb_request_check(connection_, xcb_destroy_window_checked(connection_, window)));
}

bool OtherClient::isViewable(xcb_window_t window) {
    xcb_generic_error_t* error = nullptr;
    auto* attributes =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), &error);
    // A window that no longer exists yields no attributes and so counts as not viewable.
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    std::free(error);
    return viewable;
}

xcb_window_t OtherClient::showWindow(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const xcb_window_t window = xcb_generate_id(connection_);
    // The values must follow the order of the mask bits, lowest first: background,
    // override-redirect, event mask.
    const std::uint32_t values[] = {screen->white_pixel, 1, XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, x, y, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    std::free(xcb_request_check(connection_, xcb_map_window_checked(connection_, window)));
    return window;
}

bool OtherClient::tookButtonPress(xcb_window_t window) {
    bool took = false;
    // Empties the whole queue, so presses meant for other windows are discarded as well; ask about
    // one window at a time.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The top bit marks events sent by another client; masking it lets those count too.
        if ((event->response_type & 0x7F) == XCB_BUTTON_PRESS &&
            reinterpret_cast<xcb_button_press_event_t*>(event)->event == window)
            took = true;
        std::free(event);
    }
    return took;
}

std::optional<xcb_keycode_t> OtherClient::keycodeOf(xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* reply = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr);
    if (!reply) return std::nullopt;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    std::optional<xcb_keycode_t> found;
    // The list runs key by key, so dividing the index gives the key: with a first keycode of 8 and
    // 7 symbols per key, index 212 is 8 + 30 = 38. The lowest matching keycode wins, whichever
    // column the symbol is in.
    for (int i = 0; i < count * reply->keysyms_per_keycode && !found; ++i)
        if (syms[i] == keysym) found = static_cast<xcb_keycode_t>(setup->min_keycode + i / reply->keysyms_per_keycode);
    std::free(reply);
    return found;
}

}  // namespace tekstush::testing
