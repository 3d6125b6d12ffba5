#include "Platform/X11/OtherClient.h"

#include <cstdlib>

namespace tekstush::testing {

OtherClient::OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

OtherClient::~OtherClient() {
    xcb_disconnect(connection_);
}

bool OtherClient::canGrabKeyboard() {
    auto* reply = xcb_grab_keyboard_reply(
        connection_,
        xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    const bool granted = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    if (granted) std::free(xcb_request_check(connection_, xcb_ungrab_keyboard_checked(connection_, XCB_CURRENT_TIME)));
    return granted;
}

bool OtherClient::canGrabSuperAlt(char letter) {
    return canGrab(static_cast<xcb_keysym_t>(letter), XCB_MOD_MASK_4 | XCB_MOD_MASK_1);
}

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

std::optional<xcb_keycode_t> OtherClient::keycodeOf(xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* reply = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr);
    if (!reply) return std::nullopt;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    std::optional<xcb_keycode_t> found;
    for (int i = 0; i < count * reply->keysyms_per_keycode && !found; ++i)
        if (syms[i] == keysym) found = static_cast<xcb_keycode_t>(setup->min_keycode + i / reply->keysyms_per_keycode);
    std::free(reply);
    return found;
}

}  // namespace tekstush::testing
